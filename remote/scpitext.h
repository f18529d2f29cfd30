// SCPI's forms on the wire: strings in double quotes, numbers, and its
// not-a-number. The socket speaks Windows-1252, as the source's own command
// language does, so the source's lines and answers pass unchanged.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// SCPI's not-a-number: what a quantity without a fresh value reads as.
inline constexpr char SCPI_NOT_A_NUMBER[] = "9.91E+37";

// "text" with every '"' doubled.
QByteArray scpiString(const QString& text);
// The shortest text that reads back as Value; SCPI_NOT_A_NUMBER when Value
// is not finite.
QByteArray scpiNumber(double value);
// A string parameter: "text" or 'text' (the quote doubled inside), or a
// bare word; nullopt when a quote is not closed or text follows it.
std::optional<QString> scpiStringParameter(const QByteArray& parameter);
