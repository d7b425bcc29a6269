// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small, strict JSON value with ordered objects.
//
// Why not QJsonDocument: it keeps only the last of duplicate members, turns integers beyond 2^53 into
// doubles, and writes object members sorted by name, while our stored and signed formats fix the member
// order. This reader rejects duplicate members, keeps every integer that fits 64 bits exact, and the
// writer emits members in insertion order, compact, with "/" unescaped and non-ASCII text as UTF-8.

#include "Problem.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace tl::json {

class Value;
class Object;
using Array = std::vector<Value>;

class Object {
public:
    Object() = default;
    Object(std::initializer_list<std::pair<QString, Value>> members);

    // Replaces the value of an existing member, otherwise appends it.
    Object &set(const QString &name, Value value);
    const Value *find(const QString &name) const;
    bool contains(const QString &name) const { return find(name) != nullptr; }
    void remove(const QString &name);
    const std::vector<std::pair<QString, Value>> &members() const { return items; }
    // Same members with equal values in the same order.
    bool operator==(const Object &other) const;

    // Strict record decoding: a required member that is missing, null or of the wrong type throws
    // DecodeError; an optional one that is missing or null gives nullopt, and of the wrong type throws.
    QString string(const QString &name) const;
    bool boolean(const QString &name) const;
    qint64 integer(const QString &name) const;
    const Array &array(const QString &name) const;
    const Object &object(const QString &name) const;
    std::optional<QString> optionalString(const QString &name) const;
    std::optional<bool> optionalBool(const QString &name) const;
    std::optional<qint64> optionalInteger(const QString &name) const;
    const Array *optionalArray(const QString &name) const;

private:
    friend struct ObjectBuilder; // the parser, which has already refused duplicate names
    std::vector<std::pair<QString, Value>> items;
};

class Value {
public:
    enum class Type { Null, Bool, Integer, Double, String, Array, Object };

    Value() = default; // null
    Value(std::nullptr_t) {}
    Value(bool b) : data(b) {}
    Value(int i) : data(qint64(i)) {}
    Value(qint64 i) : data(i) {}
    Value(double d) : data(d) {}
    Value(const char *) = delete; // say QStringLiteral, so no text is taken as Latin-1 by accident
    Value(QString s) : data(std::move(s)) {}
    Value(Array a) : data(std::make_shared<Array>(std::move(a))) {}
    Value(Object o) : data(std::make_shared<Object>(std::move(o))) {}

    Type type() const;
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }
    bool isNumber() const { return type() == Type::Integer || type() == Type::Double; }

    // Typed access; each throws DecodeError when the value is of another type. toInteger also takes a
    // double of whole value inside the signed 64-bit range.
    bool toBool() const;
    qint64 toInteger() const;
    double toDouble() const;
    const QString &toString() const;
    const Array &toArray() const;
    const Object &toObject() const;

    bool operator==(const Value &other) const;

private:
    std::variant<std::monostate, bool, qint64, double, QString, std::shared_ptr<Array>, std::shared_ptr<Object>> data;
};

// The most values and member names one text may hold: each costs tens of bytes once built, so a text
// of small values (a service's answer may be 16 MiB) would otherwise cost the reader forty times its size.
// Well above the largest document in use, the status of a project of 10,000 items, with about 210,000.
inline constexpr qsizetype maximumValues = 1'000'000;

// Parses one complete JSON text (RFC 8259, UTF-8, surrounding white space allowed). Throws DecodeError,
// also for a text deeper than 512 levels or with more than maximumValues values and member names.
Value parse(QByteArrayView text);
// Parses a text that must be a JSON object; throws DecodeError otherwise.
Object parseObject(QByteArrayView text);
// parseObject that leaves one top-level member's string as bytes, for large ASCII payloads (Base64) that
// need no UTF-16 copy: when `member` is a string without escapes, its value in the object is null and
// its UTF-8 is returned, a view into `text`. Otherwise the view is nullopt and the object is as
// parseObject gives it.
std::pair<Object, std::optional<QByteArrayView>> parseObjectKeeping(QByteArrayView text, const QString &member);
// Compact UTF-8 JSON text.
QByteArray write(const Value &value);

} // namespace tl::json
