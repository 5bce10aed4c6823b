import QtQuick
import QtQuick.Layouts
import VYR.Common
import VYR.Setup

ScrollColumn {
    id: root

    required property SetupWizard wizard

    showsIndicator: false
    spacing: 8
    horizontalMargin: 44
    verticalMargin: 4
    centersContent: true
    Accessible.name: "Cloud Providers"

    StepHeader {
        step: SetupWizard.ApiKeys
        headline: "Cloud Providers"
        detail: "Connect to cloud models like Claude, GPT, and Gemini.\nCompletely optional — skip if you only want local models."
        Layout.leftMargin: 0
        Layout.rightMargin: 0
    }

    APIKeyInfoPanel {
        isExpanded: root.wizard.showAPIKeyInfo
        onToggled: root.wizard.showAPIKeyInfo = !isExpanded
    }

    ProviderCard {
        provider: "Anthropic"
        keyName: "ANTHROPIC_API_KEY"
        models: "Claude Opus · Sonnet · Haiku"
        getKeyURL: "console.anthropic.com/settings/keys"
        tint: Theme.orange
        freeInfo: "$5 free credit on signup"
    }

    ProviderCard {
        provider: "OpenAI"
        keyName: "OPENAI_API_KEY"
        models: "GPT-4o · o1 · DALL-E · Whisper"
        getKeyURL: "platform.openai.com/api-keys"
        tint: Theme.green
        freeInfo: "Also powers voice & image features"
    }

    ProviderCard {
        provider: "Google"
        keyName: "GOOGLE_API_KEY"
        models: "Gemini 2.0 · Gemini Pro"
        getKeyURL: "aistudio.google.com/apikey"
        tint: Theme.blue
        freeInfo: "Free tier available"
    }

    SymbolLabel {
        symbol: "lock.shield.fill"
        symbolSize: 10
        text: `Stored in ${AppState.secretsAreInFile ? "an owner-only file" : "your desktop's keyring"} — never sent anywhere except the provider you chose`
        color: Theme.white(0.15)
        font.pixelSize: 9
        Layout.alignment: Qt.AlignHCenter
    }
}
