import QtQuick
import QtQuick.Layouts
import VYR.Common

ScrollColumn {
    Accessible.name: "Settings"

    ScreenTitle {
        title: "Settings"
        subtitle: "Configure VYR Base"
    }

    ServerSection {}

    KeysSection {}

    TelegramSection {}

    SandboxSection {}

    SystemPromptSection {}

    Divider {}

    StorageSection {}

    SectionHeader {
        title: "ABOUT"
    }

    ColumnLayout {
        spacing: 4
        Layout.bottomMargin: 20

        Label {
            text: "VYR Base " + Gateway.version
            color: Theme.white(0.6)
            font.weight: Font.Medium
        }

        Paragraph {
            text: "© 2026 Ostrelle. Provided as is, under the end-user license agreement."
            color: Theme.white(0.3)
            font.pixelSize: 10
        }
    }
}
