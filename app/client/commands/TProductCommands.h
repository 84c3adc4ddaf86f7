#pragma once

#include "core/shell/IOperatorMessages.h"

#include <QObject>
#include <QString>
#include <QVector>

class TDM;
class TSoteSOAPKategoria;
class TSoteSOAPProdukt;
class TfAppMain;

// The commands of the Products page: categories (add, add below, edit with the
// WF-MAG node link, delete, admin page), products (add from WF-MAG, link,
// unlink, delete, admin page, drag onto a category) and the manual update of
// the shop from WF-MAG. Created on the main window, which owns it; each
// command runs through the window's action, so only while its rule holds and
// never inside another command.
class TProductCommands : public QObject
{
    Q_OBJECT
public:
    explicit TProductCommands(TfAppMain *window);

    void CategoryAdd();
    void CategoryAddSub();
    void CategoryEdit();
    void CategoryDelete();
    void CategoryShowOnWWW();
    void ProductShowOnWWW();
    void ProductsAdd();
    void ProductsLink();
    void ProductsUnlink();
    void ProductsDelete();
    void ProductsSynchronize();
    // Product rows dropped on a real category of the tree.
    void ProductsDropped(qint64 targetId, const QString &targetName, Qt::KeyboardModifiers modifiers);

    // Drag modes, by where the products come from and the keys held.
    enum DropMode { Assign, Copy, Move };
    static DropMode DropModeFor(qint64 sourceCategoryId, Qt::KeyboardModifiers modifiers);

private:
    // The data module's services as they are now (null when there are none):
    // asked at every use, since a wait's event may have freed them.
    TSoteSOAPProdukt *productService() const;
    TSoteSOAPKategoria *categoryService() const;
    void categoryAddOrSub(bool sub);
    MessageBoxAnswer box(const QString &text, MessageBoxStyle style, const QString &caption);
    // An error of a link record write: shown with the database's own text.
    void linkError(const QString &error);
    void showErrorList(const QString &errors);

    TfAppMain *m_window;
    TDM *m_dm;
};

// Creates the commands on the window and installs their actions and the drop.
TProductCommands *InstallProductCommands(TfAppMain *window);
