import QtQuick
import QtQuick.Templates as T
import VYR.Common
import VYR.Dashboard

// The audit log is the list and everything above it the header, so only the rows in view exist.
ScrollView {
    Accessible.name: "Security"

    AuditLogModel {
        id: log
    }

    flickable: ListView {
        clip: true
        spacing: 1
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        currentIndex: -1
        reuseItems: true
        model: log.entries
        T.ScrollBar.vertical: ScrollBar {}

        delegate: AuditRow {
            width: (ListView.view?.width ?? 48) - 48
            rowCount: ListView.view?.count ?? 0

            // A list places its rows itself.
            transform: Translate {
                x: 24
            }
        }

        footer: Item {
            height: 24
        }

        header: SecurityControls {
            width: ListView.view.width
            isLogEmpty: ListView.view.count === 0
        }
    }
}
