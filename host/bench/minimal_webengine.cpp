// Baseline for the start-up benchmark: the least a Qt WebEngine program does to show one page
// from a custom scheme.
#include <QApplication>
#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {

// Answers every request on its scheme with the same fixed page, whatever the path.
class Handler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        // The buffer is parented to the job, so it is freed together with the job.
        auto *buffer = new QBuffer(job);
        buffer->setData("<!doctype html><html><head><title>baseline</title></head>"
                        "<body><div id=\"root\"><h1>baseline</h1></div></body></html>");
        buffer->open(QIODevice::ReadOnly);
        job->reply("text/html", buffer);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QWebEngineUrlScheme scheme("bench");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
    QApplication app(argc, argv);
    // The handler is parented to the application and serves the bench: requests of the default
    // profile, which the view below uses.
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler("bench", new Handler(&app));
    QWebEngineView view;
    view.resize(1200, 780);
    view.load(QUrl(QStringLiteral("bench://app/index.html")));
    view.show();
    return QApplication::exec();
}
