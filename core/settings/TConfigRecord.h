#pragma once

#include <QString>
#include <QStringList>

// The text form shared by the settings records: one "key=value" line per field
// in a fixed order, CR LF after each. Reading matches keys without regard to
// letter case, takes the first of equal keys and everything after the first "=".
namespace ConfigText {

enum class IntRule {
    Strict,            // a value that is not an integer stops the load
    FallbackToDefault, // a value that is not an integer gives the default
};

// The lines of a text split at CR LF, CR or LF.
QStringList SplitLines(const QString &text);

// The value of the first line whose name part equals key (letter case ignored);
// false when there is none.
bool FindValue(const QStringList &lines, const QString &key, QString *value);

// Decimal 32-bit integer, as the settings text writes it.
bool ParseInt(const QString &value, int *out);

// Only "0" is false; anything else, the empty value included, is true.
inline bool ParseBool(const QString &value)
{
    return value != QLatin1String("0");
}

QString Line(const char *key, const QString &value);

} // namespace ConfigText

// Base of the three settings records. Derived classes list their fields once in
// VisitFields(visitor); text conversion, loading and copying are built on it.
template <class Derived>
class TConfigRecord
{
public:
    // The record's lines, in field order, each ended by CR LF.
    QString ToString() const
    {
        QString out;
        const_cast<Derived &>(static_cast<const Derived &>(*this)).VisitFields(Writer{&out});
        return out;
    }

    // Loads every field from the text (missing keys take their defaults). A
    // malformed integer stops the load: false, error set, the record unchanged.
    bool LoadFromText(const QString &text, QString *error = nullptr)
    {
        Derived loaded;
        Reader r{ConfigText::SplitLines(text), QString()};
        loaded.VisitFields(r);
        if (!r.error.isEmpty()) {
            if (error)
                *error = r.error;
            return false;
        }
        loaded.AfterLoad();
        static_cast<Derived &>(*this).Assign(loaded);
        return true;
    }

    // Takes all fields of another record of the same class.
    void Assign(const Derived &other) { static_cast<Derived &>(*this) = other; }

    // A text value holding a line break would be read back as a line of its
    // own (and could pose as another key): such a record cannot be written.
    bool CheckTextValues(QString *error) const
    {
        Checker c{QString()};
        const_cast<Derived &>(static_cast<const Derived &>(*this)).VisitFields(c);
        if (!c.error.isEmpty() && error)
            *error = c.error;
        return c.error.isEmpty();
    }

protected:
    void AfterLoad() {}

private:
    struct Writer {
        QString *out;
        void operator()(const char *key, QString &v, const QString &, ConfigText::IntRule = {}) const
        {
            *out += ConfigText::Line(key, v);
        }
        void operator()(const char *key, int &v, int, ConfigText::IntRule = {}) const
        {
            *out += ConfigText::Line(key, QString::number(v));
        }
        void operator()(const char *key, bool &v, bool, ConfigText::IntRule = {}) const
        {
            *out += ConfigText::Line(key, v ? QStringLiteral("1") : QStringLiteral("0"));
        }
    };

    struct Reader {
        QStringList lines;
        QString error;
        void operator()(const char *key, QString &v, const QString &def, ConfigText::IntRule = {})
        {
            QString raw;
            v = ConfigText::FindValue(lines, QLatin1String(key), &raw) ? raw : def;
        }
        void operator()(const char *key, int &v, int def, ConfigText::IntRule rule = ConfigText::IntRule::Strict)
        {
            QString raw;
            if (!ConfigText::FindValue(lines, QLatin1String(key), &raw)) {
                v = def;
                return;
            }
            if (ConfigText::ParseInt(raw, &v))
                return;
            v = def;
            if (rule == ConfigText::IntRule::Strict && error.isEmpty())
                error = QStringLiteral("Nieprawidłowa wartość liczbowa ustawienia %1: '%2'.").arg(QLatin1String(key), raw);
        }
        void operator()(const char *key, bool &v, bool def, ConfigText::IntRule = {})
        {
            QString raw;
            v = ConfigText::FindValue(lines, QLatin1String(key), &raw) ? ConfigText::ParseBool(raw) : def;
        }
    };

    struct Checker {
        QString error;
        void operator()(const char *key, QString &v, const QString &, ConfigText::IntRule = {})
        {
            if (error.isEmpty() && (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r'))))
                error = QStringLiteral("Wartość ustawienia %1 nie może zawierać znaku końca wiersza.").arg(QLatin1String(key));
        }
        template <class T, class D>
        void operator()(const char *, T &, const D &, ConfigText::IntRule = {})
        {
        }
    };
};
