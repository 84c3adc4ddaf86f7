#pragma once

#include <QString>
#include <QVariant>

class QAbstractItemView;
class QWidget;

// Typed values, window placement and list layouts in an ini file (or, with an
// empty ini path, in the user's registry below a root path).
class TOBJIni
{
public:
    enum ValueType {
        vtText = 0,
        vtInteger = 1,
        vtDate = 2,
        vtDateTime = 3,
        vtTime = 4,
        vtBoolean = 5,
        vtFloat = 6,
        vtCurrency = 7
    };
    enum PlacementFlags { pfPosition = 1, pfState = 2, pfSize = 4 };

    TOBJIni(const QString &iniFileName, const QString &registryRoot);

    // value = default; the stored value converted by type when present.
    // Any error: false (value keeps the default).
    bool ReadValue(const QString &section, const QString &name, QVariant &value, int type, const QVariant &defaultValue) const;
    bool WriteValue(const QString &section, const QString &name, int type, const QVariant &value) const;

    // Flag 1 moves the form (with 4 also sizes it), flag 2 applies the stored
    // window state unless it is minimised. Stored values default to the form's own.
    void RestoreFormPlacement(QWidget *form, const QString &section, int flags) const;
    // Bounds only while the form is in its normal state; the state always.
    void SaveFormPlacement(QWidget *form, const QString &section) const;

    // Column layout of a grid, vertical grid or tree list (its header state),
    // under the view's object name in the section.
    bool SaveViewLayout(QAbstractItemView *view, const QString &section) const;
    bool RestoreViewLayout(QAbstractItemView *view, const QString &section) const;

    const QString &IniFileName() const { return m_iniFileName; }

private:
    QString sectionFor(const QString &section) const;
    bool readRaw(const QString &section, const QString &name, QString *raw) const;
    bool writeRaw(const QString &section, const QString &name, const QString &raw) const;

    QString m_iniFileName;
    QString m_registryRoot;
};
