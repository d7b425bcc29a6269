// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The terminal side of the commands: reading standard input (a secret line without echo when it is a
// terminal), the "panels" that answer from paths given on the command line, and what a command prints.

#include "platform/Panels.h"
#include "vault/Json.h"
#include "vault/Text.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tl::cli {

inline constexpr Text inputEnded{QT_TRANSLATE_NOOP("Tessaloom", "Standard input ended before the expected line.")};
inline constexpr Text notUtf8{QT_TRANSLATE_NOOP("Tessaloom", "The content is not UTF-8 text. Nothing was saved.")};
inline constexpr Text notAFolderText{QT_TRANSLATE_NOOP("Tessaloom", "Not a folder: %1")};
inline constexpr Text notOfferedText{QT_TRANSLATE_NOOP("Tessaloom", "%1 is not among the files offered here: %2.")};

// Whether standard input is a terminal (a person typing) rather than a pipe or a file.
bool interactive();

// One line of standard input without its line end. When standard input is a terminal, prompt is shown
// on standard error and nothing typed is echoed. Throws Problem(inputEnded) when nothing is left.
QString readSecretLine(const QString &prompt);

// The rest of standard input as strict UTF-8 text, exactly as given; Problem(notUtf8) otherwise. With a
// hidden prompt, a terminal shows that prompt and echoes nothing (a credential being typed).
QString readRemainingText(const QString &hiddenPrompt = {});

// Whether standard input, a pipe or a file, already holds a recovery key (64 hexadecimal characters)
// as its first line. Reads only what has arrived, never waits; the key stays there to be read.
bool recoveryKeyWaiting();

// What was read from standard input beyond the lines taken from it (after a recovery key), taken out
// of here for a command that reads the rest.
QByteArray takeInputAhead();

// Strict UTF-8 decoding; nullopt for anything else.
std::optional<QString> decodeUtf8(const QByteArray &bytes);

// Writes a status or a prompt to standard error.
void writeError(const QString &text);

// Open and save panels answered from the command line: each request takes the next path of its
// queue; an empty queue answers as a cancelled panel.
class TerminalPanels : public Panels {
public:
    QCoro::Task<std::optional<QString>> open(OpenPanelRequest request) override;
    QCoro::Task<std::optional<QString>> save(SavePanelRequest request) override;

    QList<QString> openAnswers;
    QList<QString> saveAnswers;
};

// What a command prints: for people, short sentences and tables with a heading over each column; with
// --json, one compact JSON object per line, the machine form.
class Output {
public:
    explicit Output(bool json) : json(json) {}
    bool isJson() const { return json; }

    // One record as JSON, or the text for people.
    void report(const json::Object &record, const QString &text) const;
    // JSON only: one record (text output says it with report or say).
    void record(const json::Object &fields) const;
    // Text only: lines for people, without trailing spaces.
    void say(const QString &text) const;
    // A list: JSON one record per line; text a table under the headings, one row per record. With no
    // records, empty goes to standard error and nothing to standard output.
    void list(const QStringList &headings, const QList<QStringList> &rows, const QList<json::Object> &records,
              const QString &empty) const;

private:
    bool json;
};

// Text without trailing spaces at the ends of its lines, and control characters (tabs, line ends) in
// a one-line value turned into spaces, so that a title cannot break a table.
QString trimmedLines(const QString &text);
QString oneLine(QString text);

// Whether standard error is a terminal, where progress lines for people may go.
bool errorIsTerminal();

} // namespace tl::cli
