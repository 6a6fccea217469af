// implemented by the support library work
