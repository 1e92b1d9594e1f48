#!/usr/bin/perl
# Prints a table as Perl XBase reads it: the canonical form of canon.py (live records first, then
# deleted ones; values tab-separated, \ \n \r \t escaped, numbers with the field's decimals).
use strict;
use warnings;
use XBase;
use Encode qw(decode encode);

my $t = XBase->new($ARGV[0]) or die XBase->errstr;
my @types = $t->field_types;
my @decs = $t->field_decimals;
sub esc { my $s = shift; $s =~ s/\\/\\\\/g; $s =~ s/\n/\\n/g; $s =~ s/\r/\\r/g; $s =~ s/\t/\\t/g; return $s; }
my (@live, @deleted);
for my $i (0 .. $t->last_record) {
    my ($del, @vals) = $t->get_record($i);
    die XBase->errstr unless defined $del;
    my @out = ($del ? '*' : ' ');
    for my $k (0 .. $#vals) {
        my ($ty, $v) = ($types[$k], $vals[$k]);
        if ($ty eq 'C') { $v = defined $v ? $v : ''; $v =~ s/ +$//; push @out, esc(decode('cp1252', $v)); }
        elsif ($ty eq 'N' || $ty eq 'F') { push @out, (defined $v && $v ne '') ? sprintf('%.*f', $decs[$k], $v) : ''; }
        elsif ($ty eq 'D') { push @out, defined $v ? $v : ''; }
        elsif ($ty eq 'L') { push @out, ($v ? 'T' : 'F'); }
        elsif ($ty eq 'M') { push @out, esc(decode('cp1252', defined $v ? $v : '')); }
        else { die "type $ty"; }
    }
    push @{ $del ? \@deleted : \@live }, join("\t", @out);
}
binmode STDOUT;
print encode('UTF-8', "$_\n") for (@live, @deleted);
