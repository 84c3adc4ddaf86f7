#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The window both structure upgrades share: current and required version, the
// progress of the run, its memo lines, the backup check box and "Wykonaj" /
// "Anuluj" ("Zamknij" after a successful run). The two upgrade dialogs give it
// their texts, the version query and the run.
class TStructUpdateForm : public QDialog
{
    Q_OBJECT
public:
    struct Texts {
        QString caption;
        QString backupCheckBox;
        QString backupMissing;
    };
    // Sink of one run's progress: memo line, progress position and maximum.
    struct RunReport {
        std::function<void(const QString &)> memo;
        std::function<void(int, int)> progress;
    };

    TStructUpdateForm(QWidget *owner, const Texts &texts, double requiredVersion, std::function<double()> readVersion,
                      std::function<bool(const RunReport &)> run);

    // "%.3f" in the user's decimal notation.
    static QString VersionText(double version);
    // "Aktualna wersja struktur w bazie: ..." for a version read from the database.
    static QString CurrentVersionLabel(double version);

    // The upgrade as "Wykonaj" runs it (nothing without the backup check box).
    void Execute();
    bool Succeeded() const { return m_succeeded; }

    QLabel *cxLblCurrentVer() const { return m_current; }
    QLabel *cxLblRequiredVer() const { return m_required; }
    QProgressBar *cxPrgrsBar() const { return m_progress; }
    QPlainTextEdit *cxMemo() const { return m_memo; }
    QCheckBox *cxChckBxBackup() const { return m_backup; }
    QPushButton *cxBtnExecute() const { return m_execute; }
    QPushButton *cxBtnCancel() const { return m_cancel; }

public slots:
    void reject() override;

private:
    void closeClicked();
    void refreshCurrentVersion();

    Texts m_texts;
    std::function<double()> m_readVersion;
    std::function<bool(const RunReport &)> m_run;
    QLabel *m_current = nullptr;
    QLabel *m_required = nullptr;
    QProgressBar *m_progress = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QCheckBox *m_backup = nullptr;
    QPushButton *m_execute = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_running = false;
    bool m_succeeded = false;
};
