// SPDX-License-Identifier: GPL-3.0-or-later
// Service answers: every record the client reads from an answer either decodes or raises DecodeError,
// whatever the object holds.

#include "client/Client.h"

#include <cstddef>
#include <cstdint>

using namespace tl;

namespace {

template <typename Record>
void decode(const json::Object &object) {
    try {
        (void)Record::fromJson(object);
    } catch (const DecodeError &) {
    }
}

template <typename Record>
void decodeEach(const json::Array &array) {
    try {
        for (const json::Value &entry : array)
            (void)Record::fromJson(entry.toObject());
    } catch (const DecodeError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    json::Value value;
    try {
        value = json::parse(QByteArrayView(data, qsizetype(size)));
    } catch (const DecodeError &) {
        return 0;
    }
    if (value.isObject()) {
        const json::Object &object = value.toObject();
        decode<Client::Challenge>(object);
        decode<Client::Created>(object);
        decode<Client::Joined>(object);
        decode<Status>(object);
        decode<ProjectDirectory>(object);
        decode<StarterPromptAnswer>(object);
        decode<Project>(object);
    } else if (value.isArray()) {
        // The lists of "account/workspaces" and "account/members".
        decodeEach<Project>(value.toArray());
        decodeEach<ProjectMember>(value.toArray());
    }
    return 0;
}
