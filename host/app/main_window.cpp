#include "main_window.h"

#include "core/app_identity.h"
#include "web_page.h"

#include <QCloseEvent>
#include <QWebEngineView>

namespace orvo {

MainWindow::MainWindow(WebPage *page, QWidget *parent)
    : QMainWindow(parent)
    , m_view(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromUtf8(identity::kProductName));
    m_view->setPage(page);
    setCentralWidget(m_view);
    resize(1200, 780);
    setMinimumSize(380, 560);
}

void MainWindow::bringBack()
{
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
}

} // namespace orvo
