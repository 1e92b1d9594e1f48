// A session manager of its own for the outside checks: it listens on the local ICE transport only,
// writes the value for SESSION_MANAGER into ADDRESSFILE and notes on its standard output, a line
// each, what its clients do. SIGUSR1 asks every client to save itself for a logout (shutdown,
// interaction of any kind allowed), as a desktop's logout does; a client asking to interact is
// granted it at once. A client that cancels the shutdown makes it send ShutdownCancelled to all.
// No Die is sent: a client that agreed must end by itself. SIGTERM or SIGINT ends it.
// Usage: smlogout ADDRESSFILE
// Lines: "registered N", "save-yourself N", "interact-request N normal|errors", "interact N",
// "interact-done N cancel=0|1", "save-yourself-done N success=0|1", "shutdown-cancelled",
// "closed N".
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One per session connection, made in newClient and deleted in forget. libSM hands its address
// back to each callback, so it must not move while the connection lives. The saving flag is true
// from the save request until the client reports it is done.
struct Client {
    int number = 0;
    SmsConn sms = nullptr;
    bool registered = false;
    bool saving = false;
};

// Accepted ICE connections, including those whose handshake has not yet led to a Client. A Client
// enters the other list only when newClient runs.
std::vector<IceConn> connections;
std::vector<Client*> clients;
// Carries signals into the poll loop: the handler writes the second end, main reads the first.
int pipeFds[2] = {-1, -1};
// Numbers are not reused after a client closes, so a number in the output stands for one client
// throughout the run.
int nextNumber = 1;
// Set when a client cancels, and kept until the last saving client is done; a new logout clears
// it.
bool cancelled = false;

// Flushed at once, since stdout is block buffered when it goes to a pipe or file and a reader
// waiting for a line would not see it.
void note(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Does nothing but write one byte, because little else may be called from a signal handler; the
// real work happens in main.
void onSignal(int sig) {
    const char c = sig == SIGUSR1 ? 'l' : 'q';
    const ssize_t ignored = write(pipeFds[1], &c, 1);
    (void)ignored;
}

// Only connections over the local transport are taken; the check's own user runs both ends. The
// name stays libICE's to free.
Bool localOnly(char* hostName) {
    const bool local =
        hostName && (std::strncmp(hostName, "local/", 6) == 0 || std::strncmp(hostName, "unix/", 5) == 0);
    return local ? True : False;
}

// Must be installed and return: the default handler of libICE exits the process, so one broken
// client would end the session for all.
void ioError(IceConn) {}  // the closed connection is seen by IceProcessMessages
void iceError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}
void smsError(SmsConn, Bool, int, unsigned long, int, int, SmPointer) {}

std::string tag(const Client* c) { return std::to_string(c->number); }

Status registerClient(SmsConn sms, SmPointer data, char* previousId) {
    auto* c = static_cast<Client*>(data);
    // The old ID is ours to free. It is not looked up: a returning client gets a new ID like any
    // other.
    if (previousId) std::free(previousId);
    char* id = SmsGenerateClientID(sms);
    if (!id) {
        // Static and writable because the reply takes a plain char pointer; unlike a generated ID
        // it must not be freed.
        static char fallback[] = "1smlogout000000000000000000000000";
        SmsRegisterClientReply(sms, fallback);
    } else {
        SmsRegisterClientReply(sms, id);
        std::free(id);
    }
    c->registered = true;
    note("registered " + tag(c));
    return 1;
}

void interactRequest(SmsConn sms, SmPointer data, int dialogType) {
    auto* c = static_cast<Client*>(data);
    note("interact-request " + tag(c) + (dialogType == SmDialogError ? " errors" : " normal"));
    // Nothing is queued, so several clients may be interacting at the same time.
    SmsInteract(sms);
    note("interact " + tag(c));
}

void interactDone(SmsConn, SmPointer data, Bool cancelShutdown) {
    auto* c = static_cast<Client*>(data);
    note("interact-done " + tag(c) + (cancelShutdown ? " cancel=1" : " cancel=0"));
    // Only remembered here; saveYourselfDone tells the clients once nobody is saving any more.
    if (cancelShutdown) cancelled = true;
}

void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
// Granted without waiting for the other clients to finish their first phase. The client stays
// marked as saving until its final done message.
void phase2Request(SmsConn sms, SmPointer) { SmsSaveYourselfPhase2(sms); }

void saveYourselfDone(SmsConn, SmPointer data, Bool success) {
    auto* c = static_cast<Client*>(data);
    c->saving = false;
    note("save-yourself-done " + tag(c) + (success ? " success=1" : " success=0"));
    // With clients 1 and 2 saving, a cancel by 1 followed by its done message stops here, as 2 is
    // still saving. When 2 is done, both are sent the cancellation.
    for (const Client* other : clients)
        if (other->saving) return;
    if (cancelled) {
        for (Client* other : clients)
            if (other->registered) SmsShutdownCancelled(other->sms);
        note("shutdown-cancelled");
        cancelled = false;
    }
}

// Deletes the client, so callers must take what they need from it first and not touch it
// afterwards.
void forget(Client* c) {
    for (auto it = clients.begin(); it != clients.end(); ++it)
        if (*it == c) {
            clients.erase(it);
            break;
        }
    note("closed " + tag(c));
    delete c;
}

void closeConnection(SmsConn sms, SmPointer data, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    // Fetched before SmsCleanUp, which frees the session connection it is read from. The entry in
    // connections is left for the main loop to remove.
    IceConn ice = SmsGetIceConnection(sms);
    SmsCleanUp(sms);
    forget(static_cast<Client*>(data));
    // Without this, closing could first negotiate with the peer instead of shutting the connection
    // at once.
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
}

// The array and its properties belong to the callback. They are freed unstored, which is why
// getProperties answers with none.
void setProperties(SmsConn, SmPointer, int count, SmProp** props) {
    for (int i = 0; i < count; ++i) SmFreeProperty(props[i]);
    std::free(props);
}
void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
}
void getProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

Status newClient(SmsConn sms, SmPointer, unsigned long* mask, SmsCallbacks* cb, char**) {
    auto* c = new Client;
    c->number = nextNumber++;
    c->sms = sms;
    clients.push_back(c);
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    // Each callback set here needs its bit in the mask above, and carries the client as its data
    // pointer.
    cb->register_client = {registerClient, c};
    cb->interact_request = {interactRequest, c};
    cb->interact_done = {interactDone, c};
    cb->save_yourself_request = {saveYourselfRequest, c};
    cb->save_yourself_phase2_request = {phase2Request, c};
    cb->save_yourself_done = {saveYourselfDone, c};
    cb->close_connection = {closeConnection, c};
    cb->set_properties = {setProperties, c};
    cb->delete_properties = {deleteProperties, c};
    cb->get_properties = {getProperties, c};
    return 1;
}

void logout() {
    cancelled = false;
    for (Client* c : clients) {
        // A connection that has not registered yet cannot be asked to save, and marking it as
        // saving would hold up the end of the round.
        if (!c->registered) continue;
        c->saving = true;
        SmsSaveYourself(c->sms, SmSaveBoth, True, SmInteractStyleAny, False);
        note("save-yourself " + tag(c));
    }
}

// A client whose connection broke without a close message is cleaned up here.
void dropConnection(IceConn ice) {
    for (Client* c : clients)
        if (SmsGetIceConnection(c->sms) == ice) {
            SmsCleanUp(c->sms);
            forget(c);
            // forget has erased from the list being walked, so the loop must not go on. A
            // connection without a client just falls through to the close.
            break;
        }
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: smlogout ADDRESSFILE\n");
        return 2;
    }
    char error[256] = "";
    if (!SmsInitialize("Korvella-checks", "1.0", newClient, nullptr, localOnly, sizeof error, error)) {
        std::fprintf(stderr, "smlogout: %s\n", error);
        return 1;
    }
    IceSetIOErrorHandler(ioError);
    IceSetErrorHandler(iceError);
    SmsSetErrorHandler(smsError);
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "smlogout: %s\n", error);
        return 1;
    }
    std::string address;
    std::vector<IceListenObj> local;
    for (int i = 0; i < count; ++i) {
        char* id = IceGetListenConnectionString(listeners[i]);
        const bool ok = id && (std::strncmp(id, "local/", 6) == 0 || std::strncmp(id, "unix/", 5) == 0);
        if (ok) {
            // Lets local peers in by host name, without an authentication entry having to be set
            // up.
            IceSetHostBasedAuthProc(listeners[i], localOnly);
            local.push_back(listeners[i]);
            // Two local listeners give one value of the form "local/...,unix/...", the
            // comma-separated list that clients expect.
            if (!address.empty()) address += ',';
            address += id;
        }
        std::free(id);
    }
    if (local.empty()) {
        std::fprintf(stderr, "smlogout: no local transport to listen on\n");
        return 1;
    }
    // Must come before the handlers are installed, as they write to it.
    if (pipe(pipeFds) != 0) return 1;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGUSR1, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    {
        // Written under another name and renamed, so a reader never finds half an address. By then
        // the listeners and signal handlers are in place, so the file's appearance means both can
        // be used.
        const std::string temp = std::string(argv[1]) + ".new";
        FILE* f = std::fopen(temp.c_str(), "w");
        if (!f || std::fprintf(f, "%s\n", address.c_str()) < 0 || std::fclose(f) != 0 ||
            std::rename(temp.c_str(), argv[1]) != 0) {
            std::fprintf(stderr, "smlogout: cannot write %s\n", argv[1]);
            return 1;
        }
    }
    for (;;) {
        // Rebuilt each round as connections come and go: slot 0 is the pipe, then the listeners,
        // then the connections. With two listeners the first connection is in slot 3.
        std::vector<pollfd> fds;
        fds.push_back({pipeFds[0], POLLIN, 0});
        for (IceListenObj l : local) fds.push_back({IceGetListenConnectionNumber(l), POLLIN, 0});
        for (IceConn c : connections) fds.push_back({IceConnectionNumber(c), POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            // A signal interrupts poll, but its byte is already in the pipe and the next round
            // finds it.
            if (errno == EINTR) continue;
            return 1;
        }
        if (fds[0].revents) {
            char c = 0;
            // One byte a round; further signals stay in the pipe and wake the next poll.
            if (read(pipeFds[0], &c, 1) == 1) {
                if (c == 'q') break;
                logout();
            }
        }
        for (std::size_t i = 0; i < local.size(); ++i) {
            if (!fds[1 + i].revents) continue;
            IceAcceptStatus status;
            IceConn ice = IceAcceptConnection(local[i], &status);
            // The handshake is not awaited here, so a slow client cannot block the others; later
            // message processing completes it.
            if (ice) connections.push_back(ice);
        }
        // The connections as they were polled; one may close while its messages are read.
        const std::vector<IceConn> polled = connections;
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if (!fds[1 + local.size() + i].revents) continue;
            IceConn ice = polled[i];
            const IceProcessMessagesStatus s = IceProcessMessages(ice, nullptr, nullptr);
            const bool gone = s == IceProcessMessagesConnectionClosed || s == IceProcessMessagesIOError ||
                              IceConnectionStatus(ice) == IceConnectRejected;
            if (!gone) continue;
            for (auto it = connections.begin(); it != connections.end(); ++it)
                if (*it == ice) {
                    connections.erase(it);
                    break;
                }
            if (s == IceProcessMessagesIOError || IceConnectionStatus(ice) == IceConnectRejected) dropConnection(ice);
        }
    }
    // Takes the full count, including listeners that were not local and so never polled.
    IceFreeListenObjs(count, listeners);
    return 0;
}
