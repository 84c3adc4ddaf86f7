#pragma once

#include <QString>

class TfIEBrowser;

// Forms and form fields of the page loaded in the embedded browser.
//
// The document lives in the browser's own process, so these are scripts run
// in the page (in an isolated world, see TfIEBrowser::EvaluateScript). Script()
// defines two functions that other scripts of this program build on:
//   GetDocumentForm(index)                  the document's form at index (0 = first), or null
//   FindFormElement(name, tagName, form)    the first element of the form whose tag name
//                                           equals tagName exactly (upper case, as the
//                                           browser reports it) and whose "name" equals
//                                           name exactly, or null
// Fields of the kinds INPUT, SELECT and TEXTAREA are named by their own "name"
// property, other elements by their "name" attribute.
namespace PageFunctions {

// The definitions above as script text, to be put before a script that uses them.
QString Script();

// A script text literal of any text (quotes, line breaks and non-ASCII letters
// escaped), for passing values into scripts.
QString ScriptString(const QString &text);

// The page's form at index exists.
bool GetDocumentForm(TfIEBrowser *browser, int index, int timeoutMs);
// The form at formIndex has an element named name with tag tagName.
bool FindFormElement(TfIEBrowser *browser, const QString &name, const QString &tagName, int formIndex, int timeoutMs);

} // namespace PageFunctions
