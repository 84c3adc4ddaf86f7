/*
 * Checks forms and fields of the page in the embedded browser by sending script text to
 * TfIEBrowser::EvaluateScript. Script() supplies two helper functions as a prefix. Each check
 * appends one call expression, and the boolean value of that last expression comes back as the
 * result. Values from C++ are embedded as JSON string literals through ScriptString, so quotes and
 * line breaks in them stay inside the literal.
 */
#include "ui/browser/PageFunctions.h"

#include "ui/browser/TfIEBrowser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

namespace PageFunctions {

QString Script()
{
    return QStringLiteral(R"JS(
function GetDocumentForm(index) {
    var forms = document.forms;
    if (!forms || forms.length < 1 || index < 0 || index >= forms.length)
        return null;
    return forms[index];
}
function FindFormElement(name, tagName, form) {
    if (!form)
        return null;
    var elements = form.elements;
    for (var i = 0; i < elements.length; ++i) {
        var e = elements[i];
        var tag = String(e.tagName).toUpperCase();
        if (tag !== tagName)
            continue;
        var elementName = (tag === "INPUT" || tag === "SELECT" || tag === "TEXTAREA") ? e.name : e.getAttribute("name");
        if (elementName === name)
            return e;
    }
    return null;
}
)JS");
}

QString ScriptString(const QString &text)
{
    // A one-element JSON array is valid script; its element is the quoted text.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // The enclosing brackets are dropped: for the text a"b the JSON is ["a\"b"], and the result is
    // "a\"b" with its quotes.
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

bool GetDocumentForm(TfIEBrowser *browser, int index, int timeoutMs)
{
    QVariant v;
    // A null browser, EvaluateScript returning false, or a result that is not true all give false.
    return browser
           && browser->EvaluateScript(Script() + QStringLiteral("GetDocumentForm(%1) !== null;").arg(index), &v, timeoutMs)
           && v.toBool();
}

bool FindFormElement(TfIEBrowser *browser, const QString &name, const QString &tagName, int formIndex, int timeoutMs)
{
    QVariant v;
    return browser
           && browser->EvaluateScript(Script()
                                          + QStringLiteral("FindFormElement(%1, %2, GetDocumentForm(%3)) !== null;")
                                                .arg(ScriptString(name), ScriptString(tagName))
                                                .arg(formIndex),
                                      &v, timeoutMs)
           && v.toBool();
}

} // namespace PageFunctions
