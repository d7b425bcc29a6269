// SPDX-License-Identifier: GPL-3.0-or-later
#include "Database.h"

namespace tl::service {

Query::Query(Link &link, const char *sql) {
    if (link.observer_ && *link.observer_)
        (*link.observer_)(sql);
    Link::Kept &kept = link.kept_[sql];
    if (kept.busy) {
        own_ = link.connection_->prepare(sql);
        statement_ = own_.get();
        return;
    }
    if (!kept.statement)
        kept.statement = link.connection_->prepare(sql);
    statement_ = kept.statement.get();
    kept.busy = true;
    busy_ = &kept.busy;
}

Query::Query(Query &&other) noexcept : own_(std::move(other.own_)), statement_(other.statement_), busy_(other.busy_) {
    other.statement_ = nullptr;
    other.busy_ = nullptr;
}

Query::~Query() {
    if (!busy_)
        return;
    // Reset, so that the kept statement holds no lock and is ready for its next use.
    statement_->reset();
    *busy_ = false;
}

} // namespace tl::service
