/*
 * Stores typed settings as text, either in an ini file or, when the ini path is empty, in the
 * user's native settings store. ReadValue and WriteValue prefix the section with the root and
 * convert between QVariant and text through toTyped and toRaw. readRaw and writeRaw then pick the
 * store by the ini path. Form placement is built on these calls as integer keys, and each view's
 * layout is kept as one base64 header state.
 */
#include "ui/common/TOBJIni.h"

#include "core/shell/IniFile.h"

#include <QAbstractItemView>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QSettings>
#include <QTableView>
#include <QTime>
#include <QTreeView>
#include <QWidget>

namespace {

// One fixed pattern per type, shared by reading and writing, so stored text parses back whatever
// the system locale.
const char *const kDateFormat = "yyyy-MM-dd";
const char *const kDateTimeFormat = "yyyy-MM-dd HH:mm:ss";
const char *const kTimeFormat = "HH:mm:ss";

// Parses stored text into the QVariant kind for the type. Returns false, with out untouched, when
// the text doesn't parse or the type is unknown.
bool toTyped(const QString &raw, int type, QVariant *out)
{
    bool ok = true;
    switch (type) {
    case TOBJIni::vtText: *out = raw; return true;
    case TOBJIni::vtInteger: {
        const QString t = raw.trimmed();
        // Hexadecimal is accepted with a 0x or $ prefix: "0x1F" and "$1F" both give 31, and " 42 "
        // gives 42.
        const int v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toInt(&ok, 16)
                      : t.startsWith(QLatin1Char('$'))                       ? t.mid(1).toInt(&ok, 16)
                                                                             : t.toInt(&ok, 10);
        if (ok)
            *out = v;
        return ok;
    }
    case TOBJIni::vtDate: {
        const QDate d = QDate::fromString(raw.trimmed(), QLatin1String(kDateFormat));
        if (!d.isValid())
            return false;
        *out = d;
        return true;
    }
    case TOBJIni::vtDateTime: {
        const QDateTime dt = QDateTime::fromString(raw.trimmed(), QLatin1String(kDateTimeFormat));
        if (!dt.isValid())
            return false;
        *out = dt;
        return true;
    }
    case TOBJIni::vtTime: {
        const QTime t = QTime::fromString(raw.trimmed(), QLatin1String(kTimeFormat));
        if (!t.isValid())
            return false;
        *out = t;
        return true;
    }
    case TOBJIni::vtBoolean: {
        // Stored as an integer; anything but 0 is true.
        const int v = raw.trimmed().toInt(&ok);
        if (ok)
            *out = v != 0;
        return ok;
    }
    case TOBJIni::vtFloat:
    case TOBJIni::vtCurrency: {
        QString t = raw.trimmed();
        // A decimal comma is accepted, so "3,5" becomes 3.5.
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        const double v = t.toDouble(&ok);
        if (ok)
            *out = v;
        return ok;
    }
    default: return false;
    }
}

// Formats a value as stored text. An invalid date or time yields an empty string and false, so
// WriteValue stores nothing.
bool toRaw(const QVariant &value, int type, QString *out)
{
    bool ok = true;
    switch (type) {
    case TOBJIni::vtText: *out = value.toString(); return true;
    case TOBJIni::vtInteger: *out = QString::number(value.toInt(&ok)); return ok;
    case TOBJIni::vtDate: *out = value.toDate().toString(QLatin1String(kDateFormat)); return value.toDate().isValid();
    case TOBJIni::vtDateTime:
        *out = value.toDateTime().toString(QLatin1String(kDateTimeFormat));
        return value.toDateTime().isValid();
    case TOBJIni::vtTime: *out = value.toTime().toString(QLatin1String(kTimeFormat)); return value.toTime().isValid();
    case TOBJIni::vtBoolean: *out = value.toBool() ? QStringLiteral("1") : QStringLiteral("0"); return true;
    case TOBJIni::vtFloat:
    // 17 significant digits let a double read back unchanged.
    case TOBJIni::vtCurrency: *out = QString::number(value.toDouble(&ok), 'g', 17); return ok;
    default: return false;
    }
}

// Only tree and table views yield a header. Any other view gives null, and both layout calls then
// return false.
QHeaderView *headerOf(QAbstractItemView *view)
{
    if (auto *tree = qobject_cast<QTreeView *>(view))
        return tree->header();
    if (auto *table = qobject_cast<QTableView *>(view))
        return table->horizontalHeader();
    return nullptr;
}

} // namespace

TOBJIni::TOBJIni(const QString &iniFileName, const QString &registryRoot)
    : m_iniFileName(iniFileName)
    , m_registryRoot(registryRoot)
{
}

// Prefixes the root unless the section already contains it anywhere. With root R\, "Forms" becomes
// "R\Forms" and "R\Forms" stays as it is. An empty root leaves every section unchanged.
QString TOBJIni::sectionFor(const QString &section) const
{
    if (!m_registryRoot.isEmpty() && !section.contains(m_registryRoot))
        return m_registryRoot + section;
    return section;
}

bool TOBJIni::readRaw(const QString &section, const QString &name, QString *raw) const
{
    if (!m_iniFileName.isEmpty()) {
        // A fresh IniFile is loaded for every read. A file that fails to load counts as a missing
        // key, so ReadValue gives the default.
        IniFile ini(m_iniFileName);
        if (!ini.load() || !ini.contains(section, name))
            return false;
        *raw = ini.value(section, name);
        return true;
    }
    // The user's registry (elsewhere: the native settings store) below the root.
    QSettings reg(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Varnel"), QStringLiteral("Ostrolink_ST5"));
    // Backslashes become QSettings group separators: section "A\B" with name N gives the key
    // "A/B/N".
    const QString key = QString(section).replace(QLatin1Char('\\'), QLatin1Char('/')) + QLatin1Char('/') + name;
    if (!reg.contains(key))
        return false;
    *raw = reg.value(key).toString();
    return true;
}

bool TOBJIni::writeRaw(const QString &section, const QString &name, const QString &raw) const
{
    if (!m_iniFileName.isEmpty()) {
        IniFile ini(m_iniFileName);
        // Short-circuits, so nothing is saved when the load or the set fails. Every write loads
        // and saves the whole file.
        return ini.load() && ini.setValue(section, name, raw) && ini.save();
    }
    QSettings reg(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Varnel"), QStringLiteral("Ostrolink_ST5"));
    reg.setValue(QString(section).replace(QLatin1Char('\\'), QLatin1Char('/')) + QLatin1Char('/') + name, raw);
    reg.sync();
    return reg.status() == QSettings::NoError;
}

bool TOBJIni::ReadValue(const QString &section, const QString &name, QVariant &value, int type,
                        const QVariant &defaultValue) const
{
    value = defaultValue;
    QString raw;
    // A missing key is not an error: value stays the default and the call returns true.
    if (!readRaw(sectionFor(section), name, &raw))
        return true; // absent: the default
    QVariant typed;
    if (!toTyped(raw, type, &typed)) {
        // Text that fails to convert leaves value as false, not the default.
        value = false;
        return false;
    }
    value = typed;
    return true;
}

bool TOBJIni::WriteValue(const QString &section, const QString &name, int type, const QVariant &value) const
{
    QString raw;
    if (!toRaw(value, type, &raw))
        return false;
    return writeRaw(sectionFor(section), name, raw);
}

void TOBJIni::RestoreFormPlacement(QWidget *form, const QString &section, int flags) const
{
    if (!form)
        return;
    // Accepts the read only when it is an Int. The bool false that a failed conversion leaves
    // therefore falls back to the form's current value.
    auto readInt = [&](const char *key, int current) {
        QVariant v;
        if (ReadValue(section, QLatin1String(key), v, vtInteger, current) && v.typeId() == QMetaType::Int)
            return v.toInt();
        return current;
    };
    if (flags & pfPosition) {
        const QPoint pos = form->pos();
        form->move(readInt("FLeft", pos.x()), readInt("FTop", pos.y()));
        // Size is only applied together with position; pfSize alone does nothing.
        if (flags & pfSize) {
            const QSize size = form->size();
            form->resize(readInt("FWidth", size.width()), readInt("FHeight", size.height()));
        }
    }
    if (flags & pfState) {
        const int current = form->isMaximized() ? 2 : form->isMinimized() ? 1 : 0;
        const int state = readInt("FWindowState", current);
        if (state == 2)
            form->setWindowState((form->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        else if (state == 0)
            form->setWindowState(form->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
        // 1 (minimised) is never restored.
    }
}

void TOBJIni::SaveFormPlacement(QWidget *form, const QString &section) const
{
    if (!form)
        return;
    const Qt::WindowStates st = form->windowState();
    // Minimised is tested first, so a window flagged both minimised and maximised is stored as 1.
    const int state = (st & Qt::WindowMinimized) ? 1 : (st & Qt::WindowMaximized) ? 2 : 0;
    // Bounds are saved only in the normal state, so a later restore brings back the normal
    // geometry, not the maximised one.
    if (state == 0) {
        WriteValue(section, QStringLiteral("FLeft"), vtInteger, form->x());
        WriteValue(section, QStringLiteral("FTop"), vtInteger, form->y());
        WriteValue(section, QStringLiteral("FWidth"), vtInteger, form->width());
        WriteValue(section, QStringLiteral("FHeight"), vtInteger, form->height());
    }
    WriteValue(section, QStringLiteral("FWindowState"), vtInteger, state);
}

bool TOBJIni::SaveViewLayout(QAbstractItemView *view, const QString &section) const
{
    QHeaderView *header = headerOf(view);
    if (!header)
        return false;
    // Keyed by the view's object name plus ".Layout", so two views with the same name in one
    // section share one entry.
    return WriteValue(section, view->objectName() + QStringLiteral(".Layout"), vtText,
                      QString::fromLatin1(header->saveState().toBase64()));
}

bool TOBJIni::RestoreViewLayout(QAbstractItemView *view, const QString &section) const
{
    QHeaderView *header = headerOf(view);
    if (!header)
        return false;
    // With an ini store, a missing file stops the restore before anything is read.
    if (!m_iniFileName.isEmpty() && !QFile::exists(m_iniFileName))
        return false;
    QVariant v;
    if (!ReadValue(section, view->objectName() + QStringLiteral(".Layout"), v, vtText, QString()))
        return false;
    const QByteArray state = QByteArray::fromBase64(v.toString().toLatin1());
    // An absent key reads as the empty default and decodes to nothing, so the call returns false
    // and leaves the header as it is.
    return !state.isEmpty() && header->restoreState(state);
}
