/*
 * Turns SIGBUS faults inside registered address ranges into reads of zero pages. Callers claim a
 * slot in a fixed table, and the signal handler searches that table for the faulting address, maps
 * anonymous memory over the rest of the range and raises the slot's count. Table and handler share
 * atomics alone, so the handler takes no lock. A caller guards a mapping before reading it, checks
 * the count after copying data out, and unguards before munmap.
 */
#include "mapguard.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace xb::detail {

namespace {

// One per open table handle and shared index file; a handle that finds none free reads through
// system calls instead.
constexpr int kSlots = 1024;

struct Slot {
    // Zero means no range is published, so the handler skips the slot.
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<uint32_t> cuts{0};
    std::atomic<int> prot{PROT_READ};
    std::atomic<bool> used{false};
};

Slot g_slots[kSlots];
std::atomic<int> g_highWater{0};
struct sigaction g_previous {};
std::once_flag g_installed;
uintptr_t g_pageMask = ~uintptr_t(4095);

// SIG_IGN is treated like SIG_DFL here, as is a null handler.
void forward(int sig, siginfo_t* info, void* ctx) {
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(sig, info, ctx);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    // Nobody else handles it: the fault happens again on return and ends the process as it would have.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
}

void onSigbus(int sig, siginfo_t* info, void* ctx) {
    const int savedErrno = errno;
    const uintptr_t a = reinterpret_cast<uintptr_t>(info->si_addr);
    const int n = g_highWater.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
        Slot& s = g_slots[i];
        const uintptr_t b = s.begin.load(std::memory_order_acquire);
        const uintptr_t e = s.end.load(std::memory_order_acquire);
        if (b == 0 || a < b || a >= e) continue;
        // Pages before the fault keep the file's data. With a range of 0x10000 to 0x13500 and a
        // fault at 0x11234, page is 0x11000 and the length 0x2500, which the kernel rounds up to
        // whole pages.
        const uintptr_t page = a & g_pageMask;
        // The raw system call: no interposed wrapper runs inside the handler.
        long r = ::syscall(SYS_mmap, page, e - page, s.prot.load(std::memory_order_acquire),
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (r == -1) break;
        // Counted before the faulting access resumes, so a reader that checks after its copy sees
        // the cut.
        s.cuts.fetch_add(1, std::memory_order_release);
        errno = savedErrno;
        return;
    }
    errno = savedErrno;
    forward(sig, info, ctx);
}

void install() {
    g_pageMask = ~uintptr_t(::sysconf(_SC_PAGESIZE) - 1);
    struct sigaction sa {};
    sa.sa_sigaction = &onSigbus;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &g_previous);
}

}  // namespace

int guardMapping(const void* addr, std::size_t len, bool writable) noexcept {
    std::call_once(g_installed, install);
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (!g_slots[i].used.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
        Slot& s = g_slots[i];
        s.cuts.store(0, std::memory_order_relaxed);
        s.prot.store(writable ? PROT_READ | PROT_WRITE : PROT_READ, std::memory_order_relaxed);
        s.end.store(reinterpret_cast<uintptr_t>(addr) + len, std::memory_order_release);
        // Stored last: a handler that sees this begin also sees the end, protection and zeroed
        // count stored above.
        s.begin.store(reinterpret_cast<uintptr_t>(addr), std::memory_order_release);
        int hw = g_highWater.load(std::memory_order_relaxed);
        // The mark only rises; a failed exchange reloads hw, and the loop ends once another thread
        // has raised it far enough.
        while (hw < i + 1 && !g_highWater.compare_exchange_weak(hw, i + 1, std::memory_order_acq_rel)) {}
        return i;
    }
    return -1;
}

void unguardMapping(int slot) noexcept {
    if (slot < 0 || slot >= kSlots) return;
    Slot& s = g_slots[slot];
    s.begin.store(0, std::memory_order_release);
    s.end.store(0, std::memory_order_release);
    // Released last, so no new claimant's range can be wiped by the two stores above.
    s.used.store(false, std::memory_order_release);
}

void unguardMapping(const void* addr) noexcept {
    const uintptr_t a = reinterpret_cast<uintptr_t>(addr);
    const int n = g_highWater.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (g_slots[i].used.load(std::memory_order_acquire) && g_slots[i].begin.load(std::memory_order_acquire) == a)
            return unguardMapping(i);
}

uint32_t mappingCuts(int slot) noexcept { return slot < 0 ? 0 : g_slots[slot].cuts.load(std::memory_order_acquire); }

}  // namespace xb::detail
