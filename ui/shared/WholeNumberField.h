#pragma once
// A text field that takes a whole number only, as the setting behind it is
// one: an optional minus sign and digits, within the 64-bit range. Empty
// stays allowed (it reads as 0, and is how such a setting starts).
#include <QString>
#include <QValidator>

class QLineEdit;

namespace wholenumber {

class Validator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Lets `field` take whole numbers only.
void acceptOnly(QLineEdit* field);

// What such a field shows of a stored text, which may hold anything (written
// by hand or before the field took numbers only): the number the setting
// reads it as (its leading number, truncated toward zero), or nothing for
// nothing.
QString shown(const QString& stored);

}  // namespace wholenumber
