// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Records of the project directory calls.

#include "vault/Asset.h"
#include "vault/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tl {

// Access levels shared by limits, permission changes and the project controls.
struct AccessLevel {
    static constexpr qint64 inherit = -1; // no limit of its own; never a project role
    static constexpr qint64 none = 0;
    static constexpr qint64 view = 1;
    static constexpr qint64 contribute = 2;
};

// One project's structure as its owner manages it: the answer of "account/directory".
struct ProjectDirectory {
    struct Member {
        QString id;
        QString email;
        bool contributor = false;

        static Member fromJson(const json::Object &object);
        bool operator==(const Member &) const = default;
    };
    struct Folder {
        QString id;
        QString label;

        static Folder fromJson(const json::Object &object);
        bool operator==(const Folder &) const = default;
    };
    struct Item {
        QString id;
        QString kind; // "vault" for a credential, anything else a note or AI output
        QString updated;
        std::optional<QString> folder;
        std::optional<QString> label;
        bool output = false;
        qint64 revision = 0;

        static Item fromJson(const json::Object &object);
        bool operator==(const Item &) const = default;
    };
    struct Limit {
        QString person; // a Member id
        QString scope;  // a folder or item id
        qint64 level = AccessLevel::inherit;

        static Limit fromJson(const json::Object &object);
        bool operator==(const Limit &) const = default;
    };

    QList<Member> people;
    QList<Folder> folders;
    QList<Item> items;
    QList<Limit> limits;

    // The level of the first limit for exactly this person and scope; AccessLevel::inherit when none.
    qint64 level(const QString &person, const QString &scope) const;

    // What is kept is copied out of the parsed document, so that the document's memory, freed next, is
    // one free stretch: an item id equal to one in `known` is that very string, and the kinds and the
    // folders an item names are one copy each.
    static ProjectDirectory fromJson(const json::Object &object, const QList<Asset> &known = {});
    bool operator==(const ProjectDirectory &) const = default;
};

// The answer of "account/starter".
struct StarterPromptAnswer {
    QString prompt;

    static StarterPromptAnswer fromJson(const json::Object &object);
    bool operator==(const StarterPromptAnswer &) const = default;
};

} // namespace tl
