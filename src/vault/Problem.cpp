// SPDX-License-Identifier: GPL-3.0-or-later
#include "Problem.h"

#include <QCoreApplication>

#include <cstring>

namespace tl {

// Gives failures their texts: what() converts the virtual text() to UTF-8 kept inside the
// exception, so the returned pointer holds until the next what() call, and falls back to a literal
// because an exception leaving a noexcept function ends the program.
const char *Failure::what() const noexcept {
    try {
        utf8 = text().toStdString();
    } catch (...) {
        return "failure";
    }
    return utf8.c_str();
}

SystemError SystemError::fromErrno(int error, const QString &what) {
    return SystemError(what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

QString DecodeError::text() const {
    return QCoreApplication::translate("Tessaloom",
                                       "The data couldn’t be read because it isn’t in the correct format (%1).")
        .arg(detail);
}

QString Cancelled::text() const { return QCoreApplication::translate("Tessaloom", "The operation was cancelled."); }

} // namespace tl
