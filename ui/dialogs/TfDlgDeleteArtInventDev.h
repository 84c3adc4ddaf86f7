#pragma once

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

// The question before products are deleted, or assigned, copied or moved to
// another category: the question text in a read-only memo, the box "Usuń tylko
// powiązanie z kategorią" (remembered between runs; checked the first time)
// and "&Tak" / "&Nie", with "&Nie" the default and focused answer.
class TfDlgDeleteArtInventDev : public QDialog
{
    Q_OBJECT
public:
    explicit TfDlgDeleteArtInventDev(QWidget *owner);
    ~TfDlgDeleteArtInventDev() override;

    QPlainTextEdit *Memo() const { return m_memo; }
    void ClearText();
    void AddLine(const QString &line);
    QString Text() const;

    // Hidden for the category moves, which have no such choice.
    void SetCheckBoxVisible(bool visible);
    bool OnlyCategoryLink() const;

    // 6 (Yes) or 7 (No) once the dialog has ended.
    int ModalResult() const { return m_modalResult; }

    QCheckBox *cxChkBoxOnlyCategoryLink = nullptr;
    QPushButton *cxBtnYes = nullptr;
    QPushButton *cxBtnNo = nullptr;

    static const char *const kFormName;
    static const char *const kOnlyCategoryLinkKey;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QPlainTextEdit *m_memo = nullptr;
    int m_modalResult = 7;
};
