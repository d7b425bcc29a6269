// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the man page and the shell completions of tessaloom-cli, made from its table of commands, into
// the folder given: tessaloom-cli.1, tessaloom-cli.bash, _tessaloom-cli (zsh) and tessaloom-cli.fish.

#include "cli/Help.h"

#include <QFile>
#include <QString>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

bool write(const QString &path, const QString &text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 || !file.flush()) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("Usage: tessaloom-cli-docs FOLDER\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + u'/';
    const bool written = write(folder + u"tessaloom-cli.1"_s, tl::cli::manPage()) &&
                         write(folder + u"tessaloom-cli.bash"_s, tl::cli::bashCompletion()) &&
                         write(folder + u"_tessaloom-cli"_s, tl::cli::zshCompletion()) &&
                         write(folder + u"tessaloom-cli.fish"_s, tl::cli::fishCompletion());
    return written ? 0 : 1;
}
