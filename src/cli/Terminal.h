#pragma once

// The terminal side of the online commands: reading standard input (a secret line without echo when it
// is a terminal), the "panels" that answer from paths given on the command line, and the output
// records, plain (one per line, fields separated by tabs) or as JSON (one object per line).

#include "platform/Panels.h"
#include "vault/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tl::cli {

inline const QString inputEnded = QStringLiteral("Standard input ended before the expected line.");
inline const QString notUtf8 = QStringLiteral("The content is not UTF-8 text. Nothing was saved.");
inline const QString notAFolderText = QStringLiteral("Not a folder: %1");
inline const QString notOfferedText = QStringLiteral("%1 is not among the files offered here: %2.");

// Whether standard input is a terminal (a person typing) rather than a pipe or a file.
bool interactive();

// One line of standard input without its line end. When standard input is a terminal, prompt is shown
// on standard error and nothing typed is echoed. Throws Problem(inputEnded) when nothing is left.
QString readSecretLine(const QString &prompt);

// The rest of standard input as strict UTF-8 text, exactly as given; Problem(notUtf8) otherwise. With a
// hidden prompt, a terminal shows that prompt and echoes nothing (a credential being typed).
QString readRemainingText(const QString &hiddenPrompt = {});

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

// The records a command prints.
class Output {
public:
    explicit Output(bool json) : json(json) {}
    // One record: plain, its values on one line separated by tabs (control characters in a value
    // become spaces, so a title cannot break the columns); JSON, one compact object.
    void record(const json::Object &fields) const;
    bool isJson() const { return json; }

private:
    bool json;
};

} // namespace tl::cli
