#include "platform/PolkitTypes.h"

#include <QDBusMetaType>

namespace tl::polkit {

void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<Subject>();
        qDBusRegisterMetaType<Result>();
        qDBusRegisterMetaType<Details>();
        return true;
    }();
    (void)registered;
}

} // namespace tl::polkit

QDBusArgument &operator<<(QDBusArgument &argument, const tl::polkit::Subject &subject) {
    argument.beginStructure();
    argument << subject.kind << subject.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, tl::polkit::Subject &subject) {
    argument.beginStructure();
    argument >> subject.kind >> subject.details;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const tl::polkit::Result &result) {
    argument.beginStructure();
    argument << result.authorized << result.challenge << result.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, tl::polkit::Result &result) {
    argument.beginStructure();
    argument >> result.authorized >> result.challenge >> result.details;
    argument.endStructure();
    return argument;
}
