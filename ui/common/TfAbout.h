#pragma once

#include <QDialog>

class QLabel;

// "O programie": the build's version, a description of the program and the
// maker's contact data; the picture opens the product page.
class TfAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfAbout(QWidget *owner = nullptr);

    static QString VersionLine(); // "Ostrolink ST5 - wersja: " + the program's version
    static const char *const kProductPage;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_picture;
};
