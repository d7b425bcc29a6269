// SPDX-License-Identifier: GPL-3.0-or-later
#include "Starter.h"

namespace tl::service {
namespace {

// Builds the opening text a user gives to an AI assistant. Both prompts start with the
// introduction and end with the ground rules; the project prompt puts a sentence for the role and
// one for the storage choice between them. The output is made of fixed sentences, so the caller's
// storage string picks a text but is not copied into it.
const char *const introduction =
    "I work with a small team that keeps its credentials, notes and AI outputs in an end-to-end encrypted workspace. "
    "I will share only the material I choose to paste or attach here.\n\n";

const char *const ground =
    "Please follow these rules while we work together:\n"
    "- Never ask me for passwords, access keys, recovery keys or other secrets, and do not repeat any that appear by "
    "mistake; "
    "tell me instead so I can rotate them.\n"
    "- Work only with what I give you; if something is missing, ask for a description rather than the original file.\n"
    "- Keep your answers self-contained so I can save them as a project note.\n"
    "- Mark clearly anything you are unsure about.\n";

// With no default label a compiler can warn when a new Role lacks a case; a value outside the enum
// gives an empty text.
std::string roleText(Role role) {
    switch (role) {
    case Role::owner:
        return "I own this project: I decide who joins it, what they can see and which copies go to teammates.\n";
    case Role::contributor:
        return "I contribute to this project: I can publish my own notes and AI outputs for the team.\n";
    case Role::viewer:
        return "I can view this project: I receive copies that teammates approve for me, and I do not publish new "
               "items.\n";
    }
    return {};
}

std::string storageText(const std::string &storage) {
    if (storage == "cloud")
        return "The project keeps encrypted cloud backups of notes, files and, with consent, credentials.\n";
    if (storage == "hybrid")
        return "The project backs up notes and project files as encrypted copies; credentials stay on our own "
               "devices.\n";
    if (storage == "private")
        return "The project keeps everything on our own devices only; nothing is backed up to the cloud.\n";
    // Any other value lands here, "legacy" among them, so an unknown choice does not fail.
    return "The project is managed on the team's website.\n";
}

} // namespace

std::string generalPrompt() { return std::string(introduction) + ground; }

std::string projectPrompt(Role role, const std::string &storage) {
    // The role and storage sentences end in a newline, so the extra one leaves a blank line before
    // the rules.
    return std::string(introduction) + roleText(role) + storageText(storage) + "\n" + ground;
}

} // namespace tl::service
