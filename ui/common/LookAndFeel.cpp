#include "ui/common/LookAndFeel.h"

#include "ui/common/ProgramIcons.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QStyleFactory>

void ApplyLookAndFeel(QApplication &app)
{
    InstallPolishTranslations(app);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QPalette p;
    const QColor window(0xf3, 0xf4, 0xf6);
    const QColor base(0xff, 0xff, 0xff);
    const QColor alternate(0xf5, 0xf8, 0xfb);
    const QColor text(0x23, 0x26, 0x29);
    const QColor highlight(0x3d, 0x8f, 0xd1);
    const QColor button(0xfa, 0xfb, 0xfc);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternate);
    p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xfd, 0xe8));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8f, 0x96));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x1f, 0x5f, 0x99));
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, QColor(0xe3, 0xe5, 0xe8));
    p.setColor(QPalette::Mid, QColor(0xc4, 0xc8, 0xcc));
    p.setColor(QPalette::Dark, QColor(0x9a, 0x9f, 0xa5));
    p.setColor(QPalette::Shadow, QColor(0x6b, 0x6f, 0x75));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0xa0, 0xa4, 0xa8));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0xb8, 0xc4, 0xcf));
    app.setPalette(p);

    app.setStyleSheet(
        QStringLiteral("QToolBar { border: none; spacing: 2px; padding: 2px; }"
                       "QTabWidget::pane { border-top: 1px solid #c4c8cc; }"
                       "QTabBar::tab { padding: 6px 16px; }"
                       "QGroupBox { font-weight: 600; border: 1px solid #d5d8dc; border-radius: 4px; margin-top: 1.2em; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; }"
                       "QHeaderView::section { padding: 4px 6px; }"
                       "QStatusBar { border-top: 1px solid #d5d8dc; }"));
    app.setWindowIcon(ProgramIcon(QStringLiteral("ostrolink")));
}
