pragma Singleton
import QtQuick
import VYR.Common

// How each step of the wizard looks, by its number.
QtObject {
    readonly property var titles: ["Welcome to VYR Base", "Local Inference", "Starting Model", "Access Level", "Cloud Providers", "Voice & Image", "Vidivazo"]
    readonly property var icons: ["circle.hexagongrid.fill", "cpu", "cube.fill", "shield.checkered", "cloud.fill", "waveform.circle.fill", "checkmark.seal.fill"]
    readonly property var accentColors: [Theme.cyan, Theme.cyan, Theme.purple, Theme.green, Theme.orange, Theme.pink, Theme.cyan]
    // Where the last page's title is never shown: what it shows instead, and what is heard of it.
    readonly property string readyHeading: "GODSPEED"
    readonly property var pages: ["WelcomeStep.qml", "OllamaStep.qml", "ModelsStep.qml", "SecurityStep.qml", "APIKeysStep.qml", "VoiceKeysStep.qml", "ReadyStep.qml"]
}
