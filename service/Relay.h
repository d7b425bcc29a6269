// Pairs a recipient's waiting pull with the issuer's send, in memory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tl::service {

class Relay {
public:
    enum class Outcome { delivered, timedOut, superseded, closed };
    struct Result {
        Outcome outcome;
        std::string packet;
    };
    struct Pending;

    // Registers a pull under its delivery key, replacing (and waking) an earlier pull for the same key.
    std::shared_ptr<Pending> open(const std::string &key, const std::string &challenge);
    // Blocks up to `seconds` for a packet handed over by deliver().
    Result wait(const std::shared_ptr<Pending> &pending, std::int64_t seconds);
    std::optional<std::string> challenge(const std::string &key);
    // Hands the packet to the pull waiting under the key, only when its challenge matches.
    bool deliver(const std::string &key, const std::string &challenge, const std::string &packet);
    // Ends the waits whose key starts with the prefix (a removed member, a revoked grant).
    void cancel(const std::string &prefix);
    // Wakes every waiter and refuses new pulls; called before the server stops.
    void close();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::shared_ptr<Pending>> pending_;
    bool closed_ = false;
};

} // namespace tl::service
