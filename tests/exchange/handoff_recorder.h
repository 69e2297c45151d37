#pragma once
// Records what the program hands to other programs: links opened through the desktop (mailto,
// tel, http, https, ftp) and programs started through the program starter. Nothing real is
// ever opened or started while one exists.
#include "tw_settings.h"

#include <QDesktopServices>

#include <array>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class THandOffRecorder : public QObject {
    Q_OBJECT
public:
    struct Start {
        QString Program;
        QStringList Arguments;
    };
    QList<QUrl> Urls;
    QList<Start> Starts;
    bool StartResult = true; // what the program starter answers

    THandOffRecorder()
    {
        SetLinksFail(false);
        m_previous = SetProgramStarter([this](const QString &Program, const QStringList &Args) {
            Starts.append({Program, Args});
            return StartResult;
        });
    }
    ~THandOffRecorder() override
    {
        for (const char *s : Schemes())
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
        SetProgramStarter(m_previous);
    }
    // Failing links: the desktop finds no handler that takes them (openUrl answers false).
    void SetLinksFail(bool Fail)
    {
        for (const char *s : Schemes())
            QDesktopServices::setUrlHandler(QString::fromLatin1(s), this, Fail ? "noSuchHandler" : "open");
    }

public slots:
    void open(const QUrl &Url) { Urls << Url; }

private:
    static const std::array<const char *, 6> &Schemes()
    {
        static const std::array<const char *, 6> s{"mailto", "tel", "http", "https", "ftp", "file"};
        return s;
    }
    TProgramStarter m_previous;
};
