import QtQuick
import Vantorel

// The volume in one capsule: a run per segment, 2 points apart, sized by
// the view model's layout. Pointing at the bar reports the run under the
// pointer; every other run then dims. The selection never dims anything.
Item {
    id: bar

    required property OverviewViewModel viewModel
    // qmllint disable type
    property string highlightedID: viewModel.selection.highlightedID
    // qmllint enable type

    readonly property var placements: viewModel.barSegments.length > 0 ? viewModel.barLayout(width) : []

    implicitHeight: 14
    Accessible.role: Accessible.Graphic
    Accessible.name: viewModel.barAccessibilityText

    // Each run's place, animated; the canvas paints from these.
    Repeater {
        id: runs
        model: bar.viewModel.barSegments
        Item {
            required property var modelData
            required property int index
            objectName: "diskBar." + modelData.id
            // qmllint disable unqualified
            readonly property var placement: bar.placements[index] || ({x: 0, width: 0})
            // qmllint enable unqualified
            // qmllint disable type
            readonly property color fill: AppColors.chart[modelData.color] || AppColors.textTertiary
            // qmllint enable type
            x: placement.x
            width: placement.width
            // qmllint disable unqualified
            height: bar.height
            // qmllint enable unqualified
            visible: width > 0
            // qmllint disable unqualified
            opacity: bar.highlightedID === "" || bar.highlightedID === modelData.id ? 1 : 0.3
            // qmllint enable unqualified
            Behavior on x { enabled: !Motion.reduced; NumberAnimation { duration: 600; easing.type: Easing.OutCubic } }
            Behavior on width { enabled: !Motion.reduced; NumberAnimation { duration: 600; easing.type: Easing.OutCubic } }
            // qmllint disable unqualified
            onXChanged: canvas.requestPaint()
            onWidthChanged: canvas.requestPaint()
            onOpacityChanged: canvas.requestPaint()
            onFillChanged: canvas.requestPaint()
            // qmllint enable unqualified
        }
    }

    // The runs inside a capsule: its rounded ends cut them.
    Canvas {
        id: canvas
        anchors.fill: parent
        readonly property color track: AppColors.fillSecondary
        onTrackChanged: requestPaint()
        onWidthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const r = height / 2;
            ctx.beginPath();
            ctx.roundedRect(0, 0, width, height, r, r);
            ctx.clip();
            ctx.fillStyle = track;
            ctx.fillRect(0, 0, width, height);
            for (let i = 0; i < runs.count; ++i) {
                const run = runs.itemAt(i);
                if (!run || run.width <= 0)
                    continue;
                ctx.globalAlpha = run.opacity;
                ctx.fillStyle = run.fill;
                ctx.fillRect(run.x, 0, run.width, height);
            }
        }
    }

    HoverHandler {
        id: pointer
        onPointChanged: {
            if (hovered)
                // qmllint disable type
                bar.viewModel.selection.highlightedID = bar.viewModel.segmentAt(point.position.x, bar.width);
                // qmllint enable type
        }
        onHoveredChanged: {
            if (!hovered)
                // qmllint disable type
                bar.viewModel.selection.highlightedID = "";
                // qmllint enable type
        }
    }
}
