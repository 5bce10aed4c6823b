import QtQuick
import QtQuick.Templates as T
import VYR.Common

// Owns what all buttons share: the hover, pressed, disabled and focus states, the keys, the tooltip and the name.
T.Button {
    id: root

    property color fill: Theme.clear
    property color borderColor: Theme.clear
    property real radius: 5
    // The tooltip, and the name of a button without a text.
    property string help
    // Tells a screen reader that this is the current one of several choices.
    property bool isChosen: false
    // What a screen reader takes it for; Qt 6.4 forgets what `Accessible.role` says of a button (see Accessibility.cpp).
    property int accessibleRole: Accessible.Button
    readonly property bool isChoice: accessibleRole === Accessible.RadioButton || accessibleRole === Accessible.PageTab

    // Arrows go from choice to choice of the same group, and choose it, as they do among radio buttons and tabs.
    function chooseNeighbour(by: int) {
        const choices = [];
        for (let index = 0; index < parent.children.length; ++index) {
            const item = parent.children[index];
            if (item.accessibleRole === accessibleRole && item.visible && item.enabled)
                choices.push(item);
        }
        const next = choices[choices.indexOf(root) + by];
        if (next) {
            next.forceActiveFocus(Qt.TabFocusReason);
            next.clicked();
        }
    }
    // Moves the box that takes the pointer sideways, away from a neighbour that would overlap it.
    property real targetShift: 0

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    hoverEnabled: true
    opacity: enabled ? 1 : Theme.disabledOpacity
    font.family: Theme.standard
    font.pixelSize: 12
    font.hintingPreference: Font.PreferVerticalHinting
    Accessible.name: text || help
    Accessible.checked: isChosen
    // Qt 6.4 overwrites that as soon as a screen reader is listening.
    Accessible.onCheckedChanged: {
        if (Accessible.checked !== isChosen)
            Accessible.checked = Qt.binding(() => isChosen);
    }
    Keys.onPressed: event => {
        const by = isChoice ? ({
                [Qt.Key_Up]: -1,
                [Qt.Key_Left]: -1,
                [Qt.Key_Down]: 1,
                [Qt.Key_Right]: 1
            })[event.key] : undefined;
        if (by !== undefined) {
            event.accepted = true;
            chooseNeighbour(by);
            return;
        }
        event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter;
        // A key that is held must not flip the kill switch back and forth.
        if (event.accepted && !event.isAutoRepeat)
            clicked();
    }

    // The highlight, grown about its middle to at least the 24 by 24 points that a finger or a shaky hand needs.
    containmentMask: TargetArea {
        drawn: Qt.rect(root.leftInset, root.topInset, root.width - root.leftInset - root.rightInset, root.height - root.topInset - root.bottomInset)
        shift: root.targetShift
    }

    background: Surface {
        color: root.fill
        borderColor: root.borderColor
        radius: root.radius

        Surface {
            anchors.fill: parent
            visible: root.enabled && (root.hovered || root.down)
            color: Theme.white(root.down ? 0.14 : 0.06)
            radius: root.radius
        }

        FocusRing {
            visible: root.visualFocus
            cornerRadius: root.radius
        }
    }

    ToolTip {
        text: root.help
        // Also for the keyboard, to which a symbol alone says less.
        visible: root.help !== "" && (root.hovered || root.visualFocus) && !root.down
    }
}
