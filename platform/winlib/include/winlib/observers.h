#pragma once
// The observers of a server (a table server, the grid kit's array server): each registration is an
// Observation that ends it when the handle goes. A server that goes first tells each observer once,
// through the observer's gone call, and the handles end nothing afterwards; so neither side has to
// outlive the other, and no window orders its teardown by hand.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace winlib {

class ObserverRegistry {
public:
    virtual ~ObserverRegistry() = default;
    virtual void remove(int id) = 0;
};

// One registration; move-only. Empty (default) or ended: ends nothing.
class Observation {
public:
    Observation() = default;
    Observation(std::weak_ptr<ObserverRegistry> registry, int id) : registry_(std::move(registry)), id_(id) {}
    ~Observation() { reset(); }
    Observation(Observation&& other) noexcept
        : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}
    Observation& operator=(Observation&& other) noexcept {
        if (this != &other) {
            reset();
            registry_ = std::move(other.registry_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;

    // Ends the registration now; nothing when the server has gone.
    void reset() {
        if (const std::shared_ptr<ObserverRegistry> r = registry_.lock()) r->remove(id_);
        registry_.reset();
        id_ = 0;
    }
    // Registered with a server that is still there.
    bool active() const { return id_ != 0 && !registry_.expired(); }

private:
    std::weak_ptr<ObserverRegistry> registry_;
    int id_ = 0;
};

// The list a server keeps (always through a shared_ptr: the handles watch it weakly).
template <class... Args>
class ObserverList final : public ObserverRegistry, public std::enable_shared_from_this<ObserverList<Args...>> {
public:
    using Observer = std::function<void(Args...)>;
    using Gone = std::function<void()>;

    [[nodiscard]] Observation add(Observer observer, Gone gone = {}) {
        entries_.push_back({next_, std::move(observer), std::move(gone)});
        return Observation(this->weak_from_this(), next_++);
    }
    void remove(int id) override {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }
    bool empty() const { return entries_.empty(); }

    // Every observer registered now that is still registered when its turn comes (a call may end
    // its own registration or another's).
    void notify(Args... args) {
        std::vector<int> ids;
        ids.reserve(entries_.size());
        for (const Entry& e : entries_) ids.push_back(e.id);
        for (int id : ids) {
            Observer call;
            for (const Entry& e : entries_)
                if (e.id == id) call = e.observer;
            if (call) call(args...);
        }
    }
    // The server goes: each observer is told once; nothing is registered afterwards.
    void gone() {
        std::vector<Entry> entries = std::exchange(entries_, {});
        for (const Entry& e : entries)
            if (e.gone) e.gone();
    }

private:
    struct Entry {
        int id;
        Observer observer;
        Gone gone;
    };
    std::vector<Entry> entries_;
    int next_ = 1;
};

}  // namespace winlib
