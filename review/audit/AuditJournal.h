#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <QList>
#include <QString>
#include <QUuid>

#include "engine/scan/PhotoItem.h"
#include "review/audit/AuditLogger.h"
#include "review/removal/RemovalJournal.h"
#include "review/types/Clock.h"

namespace lanternfold {

// The audit log's part in one removal: an entry for each photo removed or staged, written to
// the log before the photo goes (the deletion service asks in chunks), pending until the step
// ends: then made true when the photo went, taken out again when it did not. Each planned photo gets one entry, however often it is asked for.
class AuditJournal final : public RemovalJournal {
public:
    // One photo of the removal's plan, with the group it belonged to.
    struct Planned {
        PhotoItem item;
        qint64 groupSize = 0;
        std::optional<QString> reason;
    };

    AuditJournal(AuditLogger& logger, std::shared_ptr<Clock> clock, const QList<Planned>& plan);

    // Both wait until the log has been written (or has failed to be).
    void willRemove(const QStringList& ids) override;
    void settled(const QStringList& removed, const QStringList& notRemoved) override;
    // The logger's run, which the entries written ahead carry too.
    QByteArray trashTag() const override;

    // Why the log could not be written, for the user; empty when every write reached the file.
    QString failure() const;

private:
    void note(const AuditLogger::WriteResult& result);

    AuditLogger& logger_;
    std::shared_ptr<Clock> clock_;
    std::map<QString, Planned> plan_;       // by item id
    std::map<QString, QUuid> logged_;       // entries written ahead, by item id
    mutable std::mutex mutex_;
    QString failure_;
};

}  // namespace lanternfold
