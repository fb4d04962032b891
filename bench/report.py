"""Results table for the terminal and bench/results.md, and the scaling plot."""

import pathlib


class Report:
    def __init__(self):
        self.sections = []  # (title, header, rows, note)

    def add(self, title, header, rows, note=""):
        self.sections.append((title, header, rows, note))
        print(self._render(title, header, rows, note), flush=True)

    @staticmethod
    def _render(title, header, rows, note):
        lines = [f"### {title}", "", "| " + " | ".join(header) + " |",
                 "|" + "---|" * len(header)]
        lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
        if note:
            lines += ["", note]
        return "\n".join(lines) + "\n"

    def write_markdown(self, path, preamble):
        body = "\n".join(self._render(*section) for section in self.sections)
        pathlib.Path(path).write_text(preamble + "\n" + body, encoding="utf-8")


def plot_scaling(curves, path):
    """curves: {label: (sizes, seconds, exponent)} on log-log axes."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(6.4, 4.2))
    for label, (sizes, seconds, exponent) in curves.items():
        ax.loglog(sizes, seconds, marker="o", label=f"{label} (n^{exponent:.2f})")
    ax.set_xlabel("series length or number of quotes n")
    ax.set_ylabel("seconds per call")
    ax.set_title("time against n")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)
