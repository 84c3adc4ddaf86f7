#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// What one background run did: one tick of a timer of TDM, one pass of
// olnk5-sync --once. Made by the run itself, reported once (operation log,
// tray, the runner's output) and handed to whoever keeps runs (TDM::RunFinished).
struct TRunOutcome {
    enum class Kind { Prices, Stock, Data, Orders };
    enum class Result {
        Ok,         // everything asked for was done
        Failed,     // something was not done; reasons say what
        Interrupted // a stop request ended the run before it was finished
    };

    Kind kind = Kind::Prices;
    Result result = Result::Ok;
    QDateTime started;
    qint64 elapsedMs = 0;

    // Update passes.
    int modified = 0;
    // Order batch and status feedback.
    int copied = 0;
    int skipped = 0;       // passed over for a reason that is not an error (products not linked)
    int failed = 0;        // copies that failed
    int heldElsewhere = 0; // being copied by another workstation right now
    int statusesChanged = 0;
    int statusesFailed = 0;

    // Polish lines: what failed (errors) and why orders were passed over (notes).
    QStringList errors;
    QStringList notes;

    bool Ok() const { return result == Result::Ok; }

    // "Ceny", "Stany", "Dane towarów", "Zamówienia"
    static QString KindName(Kind kind)
    {
        switch (kind) {
        case Kind::Prices: return QStringLiteral("Ceny");
        case Kind::Stock: return QStringLiteral("Stany");
        case Kind::Data: return QStringLiteral("Dane towarów");
        case Kind::Orders: return QStringLiteral("Zamówienia");
        }
        return QString();
    }
    QString KindName() const { return KindName(kind); }

    // "pomyślnie", "błąd", "przerwano"
    QString ResultName() const
    {
        switch (result) {
        case Result::Ok: return QStringLiteral("pomyślnie");
        case Result::Failed: return QStringLiteral("błąd");
        case Result::Interrupted: return QStringLiteral("przerwano");
        }
        return QString();
    }

    // The counts as lines ("Zmodyfikowano produktów: 2", ...), CR LF between.
    QString CountsText(const QString &elapsed) const
    {
        QStringList lines;
        if (kind == Kind::Orders) {
            lines << QStringLiteral("Przepisano zamówień: %1").arg(copied)
                  << QStringLiteral("Pominięto zamówień: %1").arg(skipped + failed);
            if (heldElsewhere > 0)
                lines << QStringLiteral("Przepisywane na innym stanowisku: %1").arg(heldElsewhere);
            if (statusesChanged > 0 || statusesFailed > 0)
                lines << QStringLiteral("Zmienione statusy zamówień: %1, nieudane: %2").arg(statusesChanged).arg(statusesFailed);
        } else {
            lines << QStringLiteral("Zmodyfikowano produktów: %1").arg(modified);
        }
        lines << QStringLiteral("Czas trwania: %1").arg(elapsed);
        return lines.join(QStringLiteral("\r\n"));
    }

    // A text of several CR LF lines as one line (for a journal that keeps lines).
    static QString OneLine(const QString &text)
    {
        QString line = text;
        line.replace(QLatin1String("\r\n"), QLatin1String(" | "));
        line.replace(QLatin1Char('\n'), QLatin1String(" | "));
        line.replace(QLatin1Char('\r'), QLatin1String(" | "));
        return line;
    }
};
