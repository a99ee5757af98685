#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The peer pexa is measured against: the same polling written the way a user
would write it in Python, with pyserial and a pyqtgraph window (the frame as an
image, row 8 as a plot, three check boxes for the bits of register 2, two
sliders and three progress bars). A 50 ms QTimer makes the same eight
exchanges per tick as pexa: the frame request, then registers 2 to 6, 14, 15.

    peer_pyqtgraph.py DEVICE_PATH
"""
import signal
import sys

import numpy as np
import pyqtgraph as pg
import serial
from pyqtgraph.Qt import QtCore, QtWidgets


def main():
    port = serial.Serial(sys.argv[1], 57600, timeout=1)
    app = pg.mkQApp("peer")
    signal.signal(signal.SIGTERM, lambda *_: app.quit())

    window = QtWidgets.QWidget()
    layout = QtWidgets.QGridLayout(window)
    image_view = pg.GraphicsLayoutWidget()
    image = pg.ImageItem()
    image_view.addViewBox().addItem(image)
    plot = pg.PlotWidget()
    curve = plot.plot(pen="c")
    plot.setYRange(0, 255)
    layout.addWidget(image_view, 0, 0, 1, 3)
    layout.addWidget(plot, 0, 3, 1, 3)
    bits = [QtWidgets.QCheckBox(f"bit {b}") for b in (7, 2, 4)]
    sliders = [QtWidgets.QSlider(QtCore.Qt.Orientation.Horizontal) for _ in range(2)]
    bars = [QtWidgets.QProgressBar() for _ in range(3)]
    for slider in sliders:
        slider.setRange(0, 255)
    for bar, (low, high) in zip(bars, ((0, 255), (-128, 127), (0, 65535))):
        bar.setRange(low, high)
    for column, widget in enumerate(bits + sliders):
        layout.addWidget(widget, 1, column)
    for column, widget in enumerate(bars):
        layout.addWidget(widget, 2, column * 2, 1, 2)
    window.resize(700, 400)
    window.show()

    def register(number):
        port.write(bytes([number]))
        reply = port.read(1)
        return reply[0] if reply else None

    def signed(value):
        return value - 256 if value > 127 else value

    def poll():
        port.write(b"A")
        frame = port.read(256)
        if len(frame) == 256:
            samples = np.frombuffer(frame, dtype=np.uint8).reshape(16, 16)
            image.setImage(samples, levels=(0, 64))
            curve.setData(samples[:, 8])
        value = register(2)
        if value is not None:
            for box, mask in zip(bits, (0x80, 0x04, 0x10)):
                box.setChecked(bool(value & mask))
        for slider, number in zip(sliders, (3, 4)):
            value = register(number)
            if value is not None:
                slider.setValue(signed(value) + 128)
        value = register(5)
        if value is not None:
            bars[0].setValue(value)
        value = register(6)
        if value is not None:
            bars[1].setValue(signed(value))
        low, high = register(14), register(15)
        if low is not None and high is not None:
            bars[2].setValue(low + 256 * high)

    timer = QtCore.QTimer()
    timer.timeout.connect(poll)
    timer.start(50)
    app.exec()


if __name__ == "__main__":
    main()
