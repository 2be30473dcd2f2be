/*
 * Main window holding the single web view. Its close button hides it rather than ending the
 * program. minimise and unminimise carry the maximised and full-screen bits in
 * m_stateBeforeMinimise from one call to the next.
 */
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
    unminimise();
    raise();
    activateWindow();
}

void MainWindow::minimise()
{
    // Saved only when not already minimised; a second minimise would otherwise store the minimised
    // state.
    if (!isMinimized())
        m_stateBeforeMinimise = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    showMinimized();
}

void MainWindow::unminimise()
{
    // Not minimised any more (the owner brought it back): whatever they chose since stands.
    if (isMinimized())
        setWindowState(m_stateBeforeMinimise | (windowState() & Qt::WindowActive));
    m_stateBeforeMinimise = {};
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window alive.
    event->ignore();
    hide();
}

} // namespace orvo
