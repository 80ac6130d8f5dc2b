# Scan the 3-D Shepp-Logan head exactly, reconstruct it with FDK on the GPU,
# and save a picture of the slice through its ventricles beside the phantom's.
import matplotlib

matplotlib.use("Agg")  # pictures without a screen
import matplotlib.pyplot as plt
import numpy as np

import tomorecon

# 180 projections of 128 x 128 detector pixels; the geometry is scaled to the
# head (radius 1) and the head is rasterised on the output grid as well.
scan = tomorecon.phantom(beam="cone", columns=128, projections=180)
print(scan.geometry)

volume = tomorecon.fdk(scan.projections, scan.geometry, progress=True)  # axes (z, y, x)
# Origin (the centre of voxel 0) and spacing are in x, y, z order.
(x0, y0, z0), (dx, dy, dz) = volume.origin, volume.spacing
k = round((-0.25 - z0) / dz)  # the slice at z = -0.25
error = np.abs(volume[k] - scan.truth[k]).mean()
print("slice %d of %s: mean absolute error %.4f, %.2f s in %s" % (
    k, volume.shape, error, volume.reconstruction.seconds, volume.reconstruction.filter))

# Row 0 lies at y min: draw it at the bottom.
extent = (x0 - dx / 2, x0 + (volume.shape[2] - 0.5) * dx, y0 - dy / 2, y0 + (volume.shape[1] - 0.5) * dy)
figure, axes = plt.subplots(1, 2, figsize=(8, 4))
for ax, image, title in zip(axes, (scan.truth[k], volume[k]), ("phantom", "fdk")):
    ax.imshow(image, cmap="gray", origin="lower", extent=extent, vmin=0.98, vmax=1.06)
    ax.set(title=title, xlabel="x", ylabel="y")
figure.savefig("slice.png", dpi=100, bbox_inches="tight")
print("wrote slice.png")
