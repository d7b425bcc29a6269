// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The workspace benchmark's project: a store of N items (one revision each) written below a folder,
// the service's answers about it (its status and directory) written straight into their bytes, and
// the probes both paths share (the event loop turned until a condition holds, resident memory).

#include "client/Protected.h"
#include "vault/Vault.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace tl::bench {

inline const QString project = QStringLiteral("ws-94462040d58384af63e8467364aeac7c");
inline const QString projectName = QStringLiteral("Many items");
inline const QString mode = QStringLiteral("hybrid");
inline const QString person = QStringLiteral("656051e03cd6374569bd62aba44e99dc");
inline const QString token = QStringLiteral("0123456789abcdef");
inline const QByteArray root = QByteArray(32, '\x11');
// About the size of a note or an AI output's summary.
inline constexpr qsizetype bodyBytes = 600;

QString stores(const QString &dir);
Vault vaultIn(const QString &dir);
QList<Asset> assetsOf(const Vault &vault, int n);
Status statusOf(const Vault &vault, int n);
// The status answer as the service sends it.
QByteArray statusJson(const Status &status);
// The project directory as the service sends it to the owner: every item unfiled, none labelled.
QByteArray directoryJson(const Status &status);
// Writes the store; 0 on success.
int prepare(const QString &dir, int n);

double median(std::vector<double> values);
// Turns the event loop until done holds, sleeping while there is nothing to do, as the application's
// loop does (a loop that polls without sleeping takes a core from the workers).
void spinUntil(const std::function<bool()> &done);
long residentKilobytes();
// With TL_BENCH_STAGES: the resident memory at a stage, split into anonymous and file-backed pages,
// with what malloc holds (in use, and free in its arenas) and how many widgets there are.
void printStage(const char *stage);
// With TL_BENCH_STAGES: the resident kilobytes of each mapped file (libraries, fonts) and of each
// anonymous mapping (the heaps of the threads, large allocations), the larger ones.
void printMappings();

} // namespace tl::bench
