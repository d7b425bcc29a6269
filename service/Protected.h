// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the per-project protected calls: the caller, the asset fields, statements and signatures.
#pragma once

#include <string>

#include "Access.h"

namespace tl::service {

constexpr std::size_t issuerBytes = 32;
constexpr std::size_t deviceIdentityBytes = 64; // signing key followed by key-agreement key
constexpr std::size_t signingHalfChars = 64;
constexpr std::size_t challengeBytes = 32;
constexpr std::size_t minPacketBytes = 124;
constexpr std::size_t maxPacketBytes = 44000;
constexpr const char *contextTag = "tl1";

struct AssetFields {
    std::string item;
    std::string kind;
    std::string issuer;
    std::int64_t revision = 0;
};

struct Caller {
    Session session;
    Project project;
    Member member;
};

// The signed-in member of the path's project; web-only projects have no protected calls.
Caller caller(Call &call);
// Changes are refused while the project is paused.
void requireActive(const Caller &who);
AssetFields readAsset(const Call &call);
// Reads "recipient" and "device" and checks their form.
std::pair<std::string, std::string> readDelivery(const Call &call);
std::string context(const Project &project, const AssetFields &asset);
std::string scope(const Project &project, const AssetFields &asset, const std::string &recipient,
                  const std::string &device);
// 403 unless "signature" is a valid Ed25519 signature by the key over the statement.
void requireSignature(const Call &call, const std::string &key, const std::string &statement);
void rememberKey(Call &call, const Caller &who, const std::string &key);
// The relay's key for one delivery.
DeliveryKey deliveryKey(const Project &project, const std::string &recipient, const std::string &device,
                        const AssetFields &asset);
std::vector<Route> relayRoutes();

} // namespace tl::service
