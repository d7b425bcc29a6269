// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every project command does first: find the project among the person's projects, open it the
// way the open-project screen does, and find the item it names.

#include "Command.h"
#include "OnlineSession.h"
#include "Terminal.h"

#include "model/Model.h"
#include "vault/Asset.h"
#include "vault/Text.h"

#include <QString>

#include <optional>

namespace tl::cli {

inline constexpr Text noSuchProject{QT_TRANSLATE_NOOP("Tessaloom", "None of your projects has this id or name.")};
inline constexpr Text notOpenedHere{
    QT_TRANSLATE_NOOP("Tessaloom", "This project can’t be opened here: it is a web project or its sync is paused.")};
inline constexpr Text noSuchItem{QT_TRANSLATE_NOOP("Tessaloom", "No item of this project has this id or title.")};
inline constexpr Text ambiguousItem{
    QT_TRANSLATE_NOOP("Tessaloom", "Several items have this title: %1. Give the item id.")};
inline constexpr Text ambiguousProject{
    QT_TRANSLATE_NOOP("Tessaloom", "Several projects have this name. Give the project id.")};

// What the project commands take alike: the project and the item as arguments, --revision and --keep.
ArgumentSpec projectArgument();
ArgumentSpec itemArgument();
OptionSpec revisionOption();
OptionSpec keepOption();

// By id, else by its name or label when exactly one project has it.
Project findProject(const Model &model, const QString &given);

struct OpenChoices {
    bool newKey = false; // generate a recovery key (first visit only), print it once, have it typed back
    bool keep = false;   // store a typed or generated key in the key store
};

// Selects the project and opens it: with the key from the key store when it holds one, otherwise
// with the recovery key from standard input (twice when this person has no identity yet). A new key
// is printed through output.
// Returns whether the recovery key was read from standard input (false: the key store's key opened it).
bool openProject(OnlineSession &session, const Project &project, const Output &output, OpenChoices choices = {});

// The title of a stored revision as the local history verified it, or nullopt when it has no readable
// local copy.
std::optional<QString> localTitle(const Model &model, const Asset &asset);

// The item's newest revision (as the item list shows it), or the given one. The item is given by its
// id, or by the title of its local copy when exactly one item has it.
Asset findAsset(const Model &model, const QString &given, std::optional<qint64> revision);

// Loads the revision into the draft as choosing it in the list does; with requireLocal, a revision
// without a verified local copy is refused with the model's text.
void load(Model &model, const Asset &asset, bool requireLocal);

} // namespace tl::cli
