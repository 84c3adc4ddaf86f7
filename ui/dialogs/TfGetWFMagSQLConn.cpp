/*
 * Lets the operator pick a SQL Server instance and a database on it, testing each server on a
 * connection private to the dialog. The server combo fills its list from a network browse when it
 * first drops down. Closing that list, or leaving the server box for anything but the cancel
 * button, tests the server and rebuilds the database list from the server's registry table. m_busy
 * and m_fillPending keep these refills from nesting or piling up. The test connection stays open
 * while the server text is unchanged, so repeated refills reuse it.
 */
#include "ui/dialogs/TfGetWFMagSQLConn.h"

#include "core/erp/SqlServerBrowser.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "ui/common/TUI.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {

// Counts the dialogs ever created so each one registers its own connection name; it only grows, so
// the third dialog uses the suffix #3 even after the first two are gone.
int s_connectionCounter = 0;

// A combo box that fills its list just before it drops down and tells when
// the list closes.
class TServerComboBox : public QComboBox
{
public:
    // Runs before the list shows, so a hook that adds items fills the very list that is about to
    // open.
    std::function<void()> aboutToPopup;
    std::function<void()> closedUp;
    using QComboBox::QComboBox;
    void showPopup() override
    {
        if (aboutToPopup)
            aboutToPopup();
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        // Read before hiding, since afterwards the view is hidden in every case; hidePopup can be
        // called while no list is up, and then closedUp must not fire.
        const bool wasShown = view() && view()->isVisible();
        QComboBox::hidePopup();
        if (wasShown && closedUp)
            closedUp();
    }
};

// Turns the box into a text field with an optional list. Typed text is never added as an item, and
// the width stays at about 28 characters whatever the items' length.
void plainEditable(QComboBox *box)
{
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Typing neither drops the list down nor completes from it.
    box->setCompleter(nullptr);
    box->setMinimumContentsLength(28);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

} // namespace

TfGetWFMagSQLConn::TfGetWFMagSQLConn(QWidget *owner, const QString &dbName, const QString &serverName,
                                     const TWFMagSQLConnClass *login)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_login(login)
    , m_targets(SqlServerBrowser::DefaultTargets())
{
    setObjectName(QStringLiteral("fGetWFMagSQLConn"));
    setWindowTitle(QStringLiteral("Ustawienia MSSQL"));
    setModal(true);

    // Kept as the derived type only long enough to set its hooks; the member holds it as a plain
    // combo box.
    auto *server = new TServerComboBox(this);
    m_server = server;
    m_server->setObjectName(QStringLiteral("cxCmbBxServer"));
    plainEditable(m_server);
    m_server->setEditText(serverName);
    // The list is built only while it is empty, so a filled list is not reloaded on each
    // drop-down.
    server->aboutToPopup = [this] {
        if (m_server->count() == 0)
            FillServerList();
    };
    // Closing the list with text present, whether or not an item was picked, tests that server and
    // reloads the databases with errors shown.
    server->closedUp = [this] {
        if (!m_server->currentText().trimmed().isEmpty())
            FillDatabaseList(true);
    };
    // Both are watched because an editable combo gives its focus to the line edit, so the
    // focus-out arrives there.
    m_server->installEventFilter(this);
    if (m_server->lineEdit())
        m_server->lineEdit()->installEventFilter(this);

    m_database = new QComboBox(this);
    m_database->setObjectName(QStringLiteral("cxCmbBxDatabase"));
    plainEditable(m_database);
    m_database->setEditText(dbName);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Serwer SQL"), m_server);
    form->addRow(QStringLiteral("&Baza danych WF-MAGa"), m_database);

    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("cxBtnOK"));
    m_ok->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("cxBtnCancel"));
    connect(m_ok, &QPushButton::clicked, this, &TfGetWFMagSQLConn::okClicked);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(m_server, m_database);
    setTabOrder(m_database, m_ok);
    setTabOrder(m_ok, m_cancel);
    m_server->setFocus();

    // QSqlDatabase connection names are global to the application, so each dialog needs its own; a
    // repeated name would replace another dialog's connection.
    m_testConnName = QStringLiteral("fGetWFMagSQLConn#%1").arg(++s_connectionCounter);
    // Added with no server yet; TestServer sets the connection data just before each open.
    m_testConn = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_testConnName);

    // Centred on the owner only when the owner is shown; otherwise the window system places it.
    if (owner && owner->isVisible())
        move(owner->geometry().center() - rect().center());
}

TfGetWFMagSQLConn::~TfGetWFMagSQLConn()
{
    // removeDatabase warns and leaves the connection in place while a handle still refers to it,
    // so the member is closed and reset first.
    m_testConn.close();
    m_testConn = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_testConnName);
}

QString TfGetWFMagSQLConn::ServerName() const
{
    // Both getters trim spaces, so "  srv " comes back as "srv", and an entry of only spaces reads
    // as empty, which okClicked rejects.
    return m_server->currentText().trimmed();
}

QString TfGetWFMagSQLConn::DatabaseName() const
{
    return m_database->currentText().trimmed();
}

bool TfGetWFMagSQLConn::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == m_server || watched == m_server->lineEdit())) {
        const auto *fe = static_cast<QFocusEvent *>(event);
        // At focus-out time the application's focus widget is already the widget gaining focus, so
        // it tells where focus went; it is null when focus left the application.
        QWidget *next = QApplication::focusWidget();
        // Focus moving inside the box (to its list) or to "Anuluj" tests nothing.
        const bool insideServer =
            next
            && (next == m_server || m_server->isAncestorOf(next) || (m_server->view() && m_server->view()->isAncestorOf(next)));
        // PopupFocusReason means a popup such as the box's own list took focus, which closedUp
        // handles instead. Blank text, a running fill or one already queued also skip the test.
        if (fe->reason() != Qt::PopupFocusReason && !insideServer && next != m_cancel && !m_busy && !m_fillPending
            && !m_server->currentText().trimmed().isEmpty()) {
            // After the focus change has finished: the test may show a box.
            m_fillPending = true;
            // Queued so the test runs after the focus change ends, rather than opening an error
            // box in the middle of it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_fillPending = false;
                    FillDatabaseList(true);
                },
                Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfGetWFMagSQLConn::FillServerList()
{
    // Once a browse has returned names it never runs again; an empty result leaves the flag false,
    // so the next drop-down tries again.
    if (m_serverListFilled)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Adding items to an empty editable combo makes the first item current and overwrites the edit
    // text, so the typed text is saved and put back.
    const QString typed = m_server->currentText();
    const QStringList names = SqlServerBrowser::Enumerate(m_targets);
    m_server->addItems(names);
    m_server->setEditText(typed);
    QApplication::restoreOverrideCursor();
    m_serverListFilled = !names.isEmpty();
}

bool TfGetWFMagSQLConn::TestServer(bool showErrors)
{
    const QString server = m_server->currentText().trimmed();
    // Reuses the open connection when this exact text was tested last; other text, or a connection
    // that has closed, forces a new open.
    if (m_testConn.isOpen() && m_testedServer == server)
        return true;
    m_testConn.close();
    // Cleared before the attempt so a failed open never leaves the old server recorded as tested.
    m_testedServer.clear();
    // An empty database name makes the test open the server only, with the login object's
    // credentials and driver settings.
    m_login->ConfigureConnection(m_testConn, server, QString());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = m_testConn.open();
    QApplication::restoreOverrideCursor();
    if (!opened) {
        const QString text = m_testConn.lastError().text();
        if (showErrors) {
            // A rejected login that the login class recognises gets its fixed explanatory text
            // instead of the driver's message.
            const QString message = TWFMagSQLConnClass::IsRejectedLogin(text, m_login->SqlLogin())
                                        ? QString::fromUtf8(TWFMagSQLConnClass::kRejectedLoginMessage)
                                        : text;
            TUI::ShowMessageBox(this, message, MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
        }
        return false;
    }
    m_testedServer = server;
    return true;
}

void TfGetWFMagSQLConn::FillDatabaseList(bool showErrors)
{
    // Blocks re-entry, since the message boxes open nested event loops in which the focus-out or
    // list hooks could ask for another fill.
    if (m_busy)
        return;
    m_busy = true;
    // Saved first because clear() empties the edit text too.
    const QString typed = m_database->currentText();
    m_database->clear();
    bool listed = false;
    if (TestServer(showErrors)) {
        QSqlQuery q(m_testConn);
        q.setForwardOnly(true);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Lists the registered database names whose PRGKOD is 3 in the server's master database.
        const bool ok = q.exec(QStringLiteral("select DBNAZWA from [master].[dbo].[WAPRODBREG] where [PRGKOD] = 3"));
        QApplication::restoreOverrideCursor();
        if (ok) {
            while (q.next()) {
                const QString name = q.value(0).toString();
                m_database->addItem(name);
                // The match is exact and case-sensitive: typed "Firma" against a listed "FIRMA"
                // does not count, so the box is emptied below.
                listed = listed || name == typed;
            }
        } else if (showErrors) {
            TUI::ShowMessageBox(this, q.lastError().text(), MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
        }
    }
    // A failed test or query also ends here with the box empty, since listed stays false.
    m_database->setEditText(listed ? typed : QString());
    m_busy = false;
}

void TfGetWFMagSQLConn::okClicked()
{
    // Both names are required, and the dialog stays open with a warning otherwise; the server is
    // not tested again here.
    if (ServerName().isEmpty() || DatabaseName().isEmpty()) {
        TUI::ShowMessageBox(this, QStringLiteral("Uzupełnij brakujące dane."), MessageBoxStyle::WarningOk,
                            QStringLiteral("Uwaga"));
        return;
    }
    accept();
}
