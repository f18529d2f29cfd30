// One client's SCPI error queue: the oldest error first, read one at a time
// with SYST:ERR?. Bounded as SCPI bounds it: when full, the newest entry
// becomes "-350,"Queue overflow"" and later errors are lost until the
// client reads.
#pragma once

#include <QString>

#include <deque>

struct ScpiError {
    int code = 0;
    // "Settings conflict;SOUR:VOLTAC,300 refused: ..."
    QString text;
};

// The SCPI error numbers this program reports.
namespace ScpiCode {
constexpr int NO_ERROR = 0;
constexpr int COMMAND_ERROR = -100;
constexpr int PARAMETER_NOT_ALLOWED = -108;
constexpr int MISSING_PARAMETER = -109;
constexpr int UNDEFINED_HEADER = -113;
constexpr int INVALID_STRING = -151;
constexpr int ILLEGAL_PARAMETER = -224;
constexpr int EXECUTION_ERROR = -200;
constexpr int COMMAND_PROTECTED = -203;
constexpr int SETTINGS_CONFLICT = -221;
constexpr int TOO_MUCH_DATA = -223;
constexpr int HARDWARE_ERROR = -240;
constexpr int QUEUE_OVERFLOW = -350;
constexpr int TIME_OUT = -365;
} // namespace ScpiCode

class ScpiErrorQueue {
public:
    static constexpr std::size_t CAPACITY = 20;

    // Code's standard meaning, then Detail after a ';' when there is one.
    void push(int code, const QString& detail = {});
    // The oldest error, removed; {0, "No error"} when there is none.
    ScpiError pop();
    std::size_t size() const { return errors_.size(); }
    void clear() { errors_.clear(); }

private:
    std::deque<ScpiError> errors_;
};

// The standard meaning of Code ("Settings conflict").
QString scpiErrorMeaning(int code);
// The answer line of SYST:ERR?: -221,"Settings conflict;..." with any '"'
// in the text doubled.
QByteArray scpiErrorAnswer(const ScpiError& error);
