/*
 * Checks and shows whole-number field text. The validator passes an empty text, and takes a lone
 * minus as still being typed. It also passes an optional minus followed by ASCII digits that fit a
 * 64-bit integer. acceptOnly attaches it to a field, and shown turns any stored text into the
 * number it reads as.
 */
#include "ui/shared/WholeNumberField.h"

#include <QLineEdit>
#include <limits>

#include "core/TextUtil.h"

namespace wholenumber {

QValidator::State Validator::validate(QString& input, int&) const {
    if (input.isEmpty()) return Acceptable;
    if (input == QLatin1String("-")) return Intermediate;
    // A minus is allowed only first, so "--5" or "5-" fails the digit check; "12a" fails there
    // too, before any conversion.
    const qsizetype digitsFrom = input.startsWith(QLatin1Char('-')) ? 1 : 0;
    for (qsizetype i = digitsFrom; i < input.size(); ++i)
        if (input.at(i) < QLatin1Char('0') || input.at(i) > QLatin1Char('9')) return Invalid;
    bool ok = false;
    input.toLongLong(&ok, 10);  // false beyond the 64-bit range
    return ok ? Acceptable : Invalid;
}

void acceptOnly(QLineEdit* field) {
    // The validator is parented to the field, so Qt deletes it with the field.
    if (field) field->setValidator(new Validator(field));
}

QString shown(const QString& stored) {
    if (stored.isEmpty()) return QString();
    return QString::number(text::leadingInteger(stored));
}

}  // namespace wholenumber
