"""Arrays that know where their grid lies."""

import numpy as np


class Image(np.ndarray):
    """A numpy array with the spacing and the origin (the centre of element 0)
    of its grid, each a tuple in x, y, z order, as a file header holds them.

    ``write`` takes them from here unless told otherwise.  Results of
    arithmetic keep them while the shape stays; reductions give plain numbers
    or arrays.
    """

    def __new__(cls, array, spacing=(1.0, 1.0, 1.0), origin=(0.0, 0.0, 0.0)):
        image = np.asarray(array).view(cls)
        image.spacing = tuple(float(v) for v in spacing)
        image.origin = tuple(float(v) for v in origin)
        return image

    def __array_finalize__(self, source):
        self.spacing = getattr(source, "spacing", (1.0, 1.0, 1.0))
        self.origin = getattr(source, "origin", (0.0, 0.0, 0.0))

    def __array_wrap__(self, out, context=None, return_scalar=False):
        if out.ndim == 0:
            return out.dtype.type(out[()])
        if out.shape != self.shape:
            return out.view(np.ndarray)
        return super().__array_wrap__(out, context)

    def show(self, **options):
        """Shows the planes through the volume in a matplotlib window, with
        the options of ``tomorecon.picture`` (voxel, point, planes, window,
        path); returns the Figure.  Without a display (matplotlib's Agg
        backend) nothing appears: save the Figure or give path."""
        import matplotlib.pyplot as plt

        from ._picture import picture

        figure = picture(self, **options)
        plt.show()
        return figure

    def __reduce__(self):
        constructor, arguments, state = super().__reduce__()
        return constructor, arguments, (state, self.spacing, self.origin)

    def __setstate__(self, state):
        array_state, self.spacing, self.origin = state
        super().__setstate__(array_state)
