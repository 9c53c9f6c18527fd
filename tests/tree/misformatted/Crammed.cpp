// Planted for the layout check's own test: laid out against .clang-format.
int   Crammed( int a,int b ){return a+b;}
