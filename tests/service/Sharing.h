// SPDX-License-Identifier: GPL-3.0-or-later
// A team of two in one project, with device keys and signed protected requests.
#pragma once

#include "Crypto.h"
#include "Harness.h"

namespace tl::service::test {

// Declares the fixture that signs and sends requests about one revision of an item. A test calls
// `prepare` once, describes a revision, then passes it to the request methods with a user and a
// signer. The methods ending in `Body` return the JSON unsent, so a test can change or repeat it
// before handing it to `call`.
struct Revision {
    std::string item;
    std::string kind;
    std::string issuer;
    std::int64_t revision = 1;
};

class Sharing : public ServiceTest {
protected:
    void prepare(const std::string &mode);

    Json assetBody(const Revision &r) const;
    std::string context(const Revision &r) const;
    std::string scope(const Revision &r, const std::string &recipient, const std::string &device) const;
    Revision revision(const DeviceKeys &keys, const std::string &kind, std::int64_t number = 1,
                      std::string item = {}) const;

    Reply call(const User &user, const std::string &name, const Json &body);
    Reply publish(const User &user, const DeviceKeys &signer, const Revision &r);
    Reply grant(const User &user, const DeviceKeys &signer, const Revision &r, const std::string &recipient,
                const std::string &device, const char *path = "grant");
    Reply backup(const User &user, const DeviceKeys &signer, const Revision &r, const std::string &box, bool consent);
    Reply restore(const User &user, const Revision &r, bool consent);
    Json pullBody(const DeviceKeys &signer, const Revision &r, const std::string &challenge) const;
    Json sendBody(const DeviceKeys &signer, const Revision &r, const std::string &challenge,
                  const std::string &packet) const;
    Json ackBody(const DeviceKeys &signer, const Revision &r, const std::string &challenge) const;

    // Goes into every signed text, so it has to match the mode the project was created with.
    std::string mode_;
    Team t_;
    // Made for the owner's person in this project and mode; `memberKeys_` also names the device
    // used by pull, send and ack.
    DeviceKeys ownerKeys_;
    DeviceKeys memberKeys_;
};

} // namespace tl::service::test
