#pragma once

#include <ctime>

#include <QByteArray>
#include <QtGlobal>

namespace lanternfold::test {

// Sets TZ while it lives; local time follows it at once, and the old zone comes back after.
class TimeZoneOverride {
public:
    explicit TimeZoneOverride(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~TimeZoneOverride() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    TimeZoneOverride(const TimeZoneOverride&) = delete;
    TimeZoneOverride& operator=(const TimeZoneOverride&) = delete;

private:
    bool had_;
    QByteArray old_;
};

}  // namespace lanternfold::test
